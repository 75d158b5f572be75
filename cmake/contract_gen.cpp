// Writes the page's view of the contract (ui/src/generated/contract.ts) from the core's
// declarations, or with --check tells whether the committed file is still what they give.

#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/contract/all.h"
#include "app/contract/typescript.h"

// The exit status is 0 when the file was written or matches, 1 when generating, comparing or
// writing failed, and 2 for wrong arguments.
int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: kesto_contract_gen [--check] ui/src/generated/contract.ts\n";
    return 2;
  }
  const std::string path = argv[argc - 1];
  std::string text;
  try {
    using namespace kesto::contract;
    // The whole text is built in memory before the output is opened, so a failure here leaves the
    // committed file untouched.
    text = TypeScriptModule::generate(AllAreas{}, AllOperations{});
  } catch (const std::exception& e) {
    std::cerr << "The contract cannot be described to the page: " << e.what() << "\n";
    return 1;
  }
  if (check) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream committed;
    committed << in.rdbuf();
    // A file that cannot be opened leaves the stream failed and counts as stale too.
    if (!in || committed.str() != text) {
      std::cerr << path << " is stale: it no longer matches the declarations in app/contract/.\n"
                << "Run `cmake --build build --target contract` and commit the result.\n";
      return 1;
    }
    std::cout << path << " matches the declarations.\n";
    return 0;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so the test below also catches a write that fails only then, as on
  // a full disk.
  out.close();
  if (!out) {
    std::cerr << "Could not write " << path << "\n";
    return 1;
  }
  return 0;
}
