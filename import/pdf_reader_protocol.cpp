/*
 * Both directions of the reader's framing: encodeReaderFrame builds one frame, and next() cuts
 * frames from the bytes gathered by append(). An empty result from next() means more bytes are
 * needed, and nothing is consumed. A throw leaves offset_ unmoved, so a further call meets the
 * same bad frame.
 */
#include "import/pdf_reader_protocol.h"

#include <cstdint>

#include "common/error.h"

namespace kesto {
namespace {

constexpr std::size_t kHeaderSize = 5;

bool isKnownFrame(char type) {
  switch (static_cast<ReaderFrame>(type)) {
    case ReaderFrame::PageCount:
    case ReaderFrame::Page:
    case ReaderFrame::Log:
    case ReaderFrame::Failed:
    case ReaderFrame::Done:
      return true;
  }
  return false;
}

}  // namespace

std::string encodeReaderFrame(ReaderFrame type, std::string_view payload) {
  if (payload.size() > UINT32_MAX) throw Error("A reader frame cannot hold 4 GB or more");
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string frame;
  frame.reserve(kHeaderSize + payload.size());
  frame += static_cast<char>(type);
  // Lowest byte first: a length of 300 (0x12C) goes out as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((length >> shift) & 0xFF);
  frame += payload;
  return frame;
}

std::optional<ReaderFrameDecoder::Frame> ReaderFrameDecoder::next() {
  if (pending() < kHeaderSize) return std::nullopt;
  const char type = buffer_[offset_];
  if (!isKnownFrame(type)) throw Error("The PDF reader sent a frame of unknown type");
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    // Without the unsigned char step, a byte of 0x80 or more could be sign-extended and spoil the
    // higher bits.
    length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer_[offset_ + 1 + i]))
              << (8 * i);
  }
  // Judged from the header alone, before waiting for a payload that would have to be buffered.
  if (length > maxPayload_) throw Error("The PDF reader sent a frame larger than allowed");
  if (pending() < kHeaderSize + length) return std::nullopt;
  Frame frame{static_cast<ReaderFrame>(type), buffer_.substr(offset_ + kHeaderSize, length)};
  offset_ += kHeaderSize + length;
  // Drops what was consumed once it is most of the buffer, so appends stay amortised.
  if (offset_ > buffer_.size() / 2) {
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  return frame;
}

}  // namespace kesto
