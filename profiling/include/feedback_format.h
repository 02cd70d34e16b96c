// The feedback file's layout: the summary of one profiled run that the
// reporter writes and the reorder-list converter and the integrator read.
// Every number is a big-endian 32-bit word.
#pragma once

#include <cstdint>

namespace fbfile {

constexpr uint32_t kStamp = 0x64656566;  // "deef"
constexpr uint32_t kMajor = 3, kMinor = 0;
constexpr uint32_t kHeaderSize = 96;
// Header word offsets (bytes).
constexpr uint32_t kOffEntries = 4, kOffNames = 8, kOffUid = 12, kOffGid = 16, kOffEuid = 20, kOffEgid = 24,
                   kOffArgs = 28, kOffMajor = 32, kOffMinor = 36, kOffTime = 68;
constexpr uint32_t kTimeSize = 28;

// Entry tags and the number of words that follow each.
constexpr uint32_t kProcTag = 0x636f7270;  // "corp"
constexpr uint32_t kCallTag = 0x6c6c6163;  // "llac"
constexpr uint32_t kBlockTag = 0x6c6d5e2c;
constexpr uint32_t kProcWords = 13, kCallWords = 3, kBlockWords = 2;
// Procedure entry words.
constexpr uint32_t kPIndex = 0, kPLine = 1, kPInvocations = 2, kPCyclesLo = 3, kPCyclesHi = 4, kPInstructions = 5,
                   kPCalls = 6, kPBlocks = 7, kPGmask = 8, kPFmask = 9;

// Bytes a padded string of text length n occupies after its length word:
// the text and one to four NULs.
constexpr uint64_t padded_size(uint64_t n) { return (n / 4 + 1) * 4; }

}  // namespace fbfile
