#include "import/pdf_reader_sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/error.h"

namespace kesto {
namespace {

struct FilterDeleter {
  void operator()(void* filter) const { seccomp_release(filter); }
};
using Filter = std::unique_ptr<void, FilterDeleter>;

void check(int result, const char* what) {
  if (result < 0)
    throw Error(std::string("Could not set up the PDF reader's sandbox: ") + what + ": " +
                std::strerror(-result));
}

void refuse(const Filter& filter, int error, int syscall, const char* what) {
  check(seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(static_cast<unsigned>(error)), syscall, 0),
        what);
}

// Refuses the open call `syscall` whose flags are argument `flagsArgument` when they ask for
// writing, creating or truncating.
void refuseWritingOpens(const Filter& filter, int syscall, unsigned flagsArgument) {
  const auto acc = static_cast<scmp_datum_t>(O_ACCMODE);
  const scmp_arg_cmp writing[] = {
      {flagsArgument, SCMP_CMP_MASKED_EQ, acc, static_cast<scmp_datum_t>(O_WRONLY)},
      {flagsArgument, SCMP_CMP_MASKED_EQ, acc, static_cast<scmp_datum_t>(O_RDWR)},
      {flagsArgument, SCMP_CMP_MASKED_EQ, O_CREAT, O_CREAT},
      {flagsArgument, SCMP_CMP_MASKED_EQ, O_TRUNC, O_TRUNC},
  };
  for (const scmp_arg_cmp& condition : writing) {
    check(
        seccomp_rule_add_exact_array(filter.get(), SCMP_ACT_ERRNO(EACCES), syscall, 1, &condition),
        "open for writing");
  }
}

}  // namespace

void enterPdfReaderSandbox() {
  // Everything else stays allowed: the PDF library and the C library use a wide and changing
  // set of calls to read, and a refused one would turn into a crash; what the filter must
  // stop is anything that reaches outside the process.
  Filter filter(seccomp_init(SCMP_ACT_ALLOW));
  if (!filter) throw Error("Could not set up the PDF reader's sandbox: seccomp_init failed");

  // No network: no socket of any kind (the process holds none; it inherited only its pipes).
  refuse(filter, EPERM, SCMP_SYS(socket), "socket");
  refuse(filter, EPERM, SCMP_SYS(socketpair), "socketpair");
  // io_uring would perform opens and connects without passing through this filter.
  refuse(filter, EPERM, SCMP_SYS(io_uring_setup), "io_uring_setup");

  // Files only for reading.
  refuseWritingOpens(filter, SCMP_SYS(open), 1);
  refuseWritingOpens(filter, SCMP_SYS(openat), 2);
  // openat2 keeps its flags in memory the filter cannot read; the C library falls back.
  refuse(filter, ENOSYS, SCMP_SYS(openat2), "openat2");
  for (const int syscall : {SCMP_SYS(creat),     SCMP_SYS(open_by_handle_at),
                            SCMP_SYS(truncate),  SCMP_SYS(unlink),
                            SCMP_SYS(unlinkat),  SCMP_SYS(rename),
                            SCMP_SYS(renameat),  SCMP_SYS(renameat2),
                            SCMP_SYS(mkdir),     SCMP_SYS(mkdirat),
                            SCMP_SYS(rmdir),     SCMP_SYS(link),
                            SCMP_SYS(linkat),    SCMP_SYS(symlink),
                            SCMP_SYS(symlinkat), SCMP_SYS(mknod),
                            SCMP_SYS(mknodat),   SCMP_SYS(chmod),
                            SCMP_SYS(fchmod),    SCMP_SYS(fchmodat),
                            SCMP_SYS(chown),     SCMP_SYS(fchown),
                            SCMP_SYS(lchown),    SCMP_SYS(fchownat)}) {
    refuse(filter, EACCES, syscall, "file system changes");
  }

  // No other program and no other process.
  refuse(filter, EPERM, SCMP_SYS(execve), "execve");
  refuse(filter, EPERM, SCMP_SYS(execveat), "execveat");
  refuse(filter, EPERM, SCMP_SYS(ptrace), "ptrace");
  refuse(filter, EPERM, SCMP_SYS(process_vm_writev), "process_vm_writev");
  refuse(filter, EPERM, SCMP_SYS(tkill), "tkill");
  refuse(filter, EPERM, SCMP_SYS(pidfd_send_signal), "pidfd_send_signal");
  // abort() signals this very process; that stays possible.
  const auto self = static_cast<scmp_datum_t>(::getpid());
  check(seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), SCMP_SYS(kill), 1,
                         SCMP_A0(SCMP_CMP_NE, self)),
        "kill");
  check(seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), SCMP_SYS(tgkill), 1,
                         SCMP_A0(SCMP_CMP_NE, self)),
        "tgkill");

  // Loading sets no_new_privs first (the library's default), which an unprivileged filter
  // needs and which keeps set-user-id programs from gaining anything.
  check(seccomp_load(filter.get()), "seccomp_load");
}

}  // namespace kesto
