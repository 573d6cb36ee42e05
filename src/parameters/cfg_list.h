// The .cfg file of a parameter list: one name a line. The encoding of an imported file (told by
// its byte-order mark) is kept for the next export of the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wide.h"

enum class CfgEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

// Larger files are not parameter lists; they are refused before they are read.
constexpr uint64_t kCfgMaxBytes = 64ull << 20;

// Entries of the file's bytes: a byte-order mark picks the encoding (else the ANSI code page);
// lines end at CR LF, LF or CR, every line (empty ones too) is an entry, and text after the last
// line end is a last entry. Invalid sequences become U+FFFD.
std::vector<WideString> ParseCfgBytes(std::string_view bytes, CfgEncoding& encoding);
// The file's bytes: each entry followed by CR LF; a byte-order mark unless ANSI. A list with an
// entry the ANSI code page cannot hold is written as UTF-8 with its mark rather than losing
// letters (the reader follows the mark).
std::string CfgBytes(const std::vector<WideString>& entries, CfgEncoding encoding);

enum class CfgReadResult { Read, CannotOpen, TooLarge };
CfgReadResult ReadCfgFile(const WideString& path, std::vector<WideString>& entries,
                          CfgEncoding& encoding);
// Written beside the target and put in its place when complete.
bool WriteCfgFile(const WideString& path, const std::vector<WideString>& entries,
                  CfgEncoding encoding);
