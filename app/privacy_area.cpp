/*
 * Registers the privacy operations over the stores and records outside requests through an
 * observer installed for as long as the area lives. The observer builds its row where the request
 * is made and leaves the write to a task on the app thread. The always-mask list goes through the
 * same check twice: on saving, one bad entry rejects the whole list, while maskOptions drops just
 * that entry and uses the rest.
 */
#include "app/privacy_area.h"

#include <algorithm>
#include <utility>

#include "app/contract/privacy.h"
#include "common/error.h"
#include "common/log.h"
#include "common/outside_requests.h"
#include "common/text.h"
#include "import/bank/bank_category_suggestions.h"
#include "storage/always_mask_store.h"
#include "storage/privacy_store.h"

namespace kesto {
namespace {

std::size_t characterCount(std::string_view text) {
  // Counts the bytes that start a UTF-8 sequence.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Continuation bytes have the form 10xxxxxx and give 0x80 here. "é" is 0xC3 0xA9: the first
    // byte counts, the second does not.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string asciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    // Bytes outside A to Z stay as they are, so "É" and "é" do not match as repeats.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

contract::SentStatement sentStatementView(const SentStatementText& sent) {
  contract::SentStatement view;
  // One slot per kind, indexed by its enum value. Card has to remain the highest value of MaskKind
  // for the index to fit.
  std::vector<int64_t> counts(static_cast<std::size_t>(MaskKind::Card) + 1, 0);
  for (MaskedPiece& piece : splitMaskedText(sent.maskedText)) {
    // A piece without a kind is ordinary text: it is shown but not counted.
    if (piece.kind) ++counts[static_cast<std::size_t>(*piece.kind)];
    view.pieces.push_back({std::move(piece.text), piece.kind});
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) continue;
    const auto kind = static_cast<MaskKind>(i);
    view.counts.push_back({kind, std::string(maskKindLabel(kind)), counts[i]});
  }
  view.droppedPages.assign(sent.droppedPages.begin(), sent.droppedPages.end());
  view.sentAtMs = sent.sentAtMs;
  return view;
}

}  // namespace

// Hands each request over to the app thread, which owns the database.
class PrivacyArea::Recorder final : public OutsideRequestObserver {
 public:
  explicit Recorder(PrivacyEnvironment env) : env_(env) {}
  void requestMade(const OutsideRequest& request) noexcept override {
    // An exception leaving a noexcept function ends the program, so a failed record is logged and
    // the request goes on.
    try {
      RecordedRequest row{env_.clock.nowMs(), request.host, request.purpose,
                          static_cast<int64_t>(request.bytesSent),
                          static_cast<int64_t>(request.bytesReceived)};
      // The task holds the database's address and not the recorder, which may be gone by the time
      // it runs. The row already carries the time of the request, so a delay in the queue does not
      // shift it.
      env_.appThread.post([database = &env_.database, row = std::move(row)] {
        // Runs later, when the outer try has long been left, and so needs its own.
        try {
          recordOutsideRequest(*database, row);
        } catch (const std::exception& e) {
          log::error("[Privacy] Failed to record an outside request:", e.what());
        }
      });
    } catch (const std::exception& e) {
      log::error("[Privacy] Failed to record an outside request:", e.what());
    }
  }

 private:
  PrivacyEnvironment env_;
};

std::vector<std::string> checkedAlwaysMask(const std::vector<std::string>& entries) {
  std::vector<std::string> kept;
  std::vector<std::string> keys;
  for (const std::string& given : entries) {
    std::string entry = trimWhiteSpace(given);
    // Measured in characters after trimming: " é " has one, and is too short although it takes two
    // bytes.
    const std::size_t length = characterCount(entry);
    if (length == 0) throw Error("An entry to always mask is empty");
    if (length < 2) throw Error("\"" + entry + "\" is too short to always mask");
    if (length > kMaxAlwaysMaskCharacters) {
      throw Error("An entry to always mask is longer than " +
                  std::to_string(kMaxAlwaysMaskCharacters) + " characters");
    }
    std::string key = asciiLower(entry);
    // The first spelling wins: "Rent" followed by "rent" keeps "Rent". The lower-case key serves
    // the comparison alone.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
    kept.push_back(std::move(entry));
  }
  return kept;
}

PrivacyArea::PrivacyArea(PrivacyEnvironment env)
    : env_(env), recorder_(std::make_shared<Recorder>(env)) {
  setOutsideRequestObserver(recorder_);
}

PrivacyArea::~PrivacyArea() {
  clearOutsideRequestObserver(recorder_.get());
}

MaskOptions PrivacyArea::maskOptions() {
  MaskOptions options;
  // A list edited by hand keeps only what the page would have accepted.
  for (const std::string& entry : loadAlwaysMask(env_.stores)) {
    try {
      // Checked one by one, so a bad entry does not take the others with it. Repeats between
      // entries are not noticed this way.
      const std::vector<std::string> checked = checkedAlwaysMask({entry});
      options.alwaysMask.insert(options.alwaysMask.end(), checked.begin(), checked.end());
    } catch (const Error& e) {
      log::line(std::string("[Privacy] Ignoring an entry to always mask: ") + e.what());
    }
  }
  return options;
}

void PrivacyArea::keepSentText(const std::string& statementId, const SentToModel& sent) {
  try {
    saveSentStatementText(env_.database,
                          {statementId, sent.maskedText, sent.droppedPages, env_.clock.nowMs()});
  } catch (const std::exception& e) {
    log::error("[Privacy] Failed to keep the text sent for a statement:", e.what());
  }
}

void PrivacyArea::registerWith(OperationRegistry& ops) {
  namespace c = contract;
  ops.on<c::LoadAlwaysMask>([this] { return c::AlwaysMaskList{loadAlwaysMask(env_.stores)}; });
  ops.on<c::SaveAlwaysMask>([this](const c::AlwaysMaskList& args) {
    // Throws before anything is stored. The reply is the trimmed list without repeats, which may
    // differ from what the page sent.
    c::AlwaysMaskList kept{checkedAlwaysMask(args.entries)};
    saveAlwaysMask(env_.stores, kept.entries);
    return kept;
  });
  ops.on<c::LoadBankCategorySuggestions>(
      [this] { return c::BankCategorySuggestions{bankCategorySuggestionsOn(env_.database)}; });
  ops.on<c::SaveBankCategorySuggestions>([this](const c::BankCategorySuggestions& args) {
    setBankCategorySuggestions(env_.database, args.enabled);
    return c::BankCategorySuggestions{bankCategorySuggestionsOn(env_.database)};
  });
  ops.on<c::WhatWasSent>([this](const c::SentStatementArgs& args) {
    // Stays empty when no text was kept for the statement; that is an answer and not a failure.
    std::optional<c::SentStatement> view;
    if (auto sent = loadSentStatementText(env_.database, args.statementId)) {
      view = sentStatementView(*sent);
    }
    return view;
  });
  ops.on<c::ListOutsideRequests>([this] {
    std::vector<c::OutsideRequestEntry> list;
    for (RecordedRequest& r : listOutsideRequests(env_.database, env_.clock.nowMs())) {
      list.push_back(
          {r.atMs, std::move(r.host), std::move(r.purpose), r.bytesSent, r.bytesReceived});
    }
    return list;
  });
}

}  // namespace kesto
