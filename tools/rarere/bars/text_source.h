// The bytes of a bar file as the text the reader parses: UTF-8 without a
// byte order mark, lines ended by '\n'. Converted while reading, so that a
// file saved as "Unicode text" (UTF-16, little- or big-endian, with its
// byte order mark) or with old Mac line ends (a carriage return alone)
// gives the bars of the same file in UTF-8 with Unix or Windows line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace rarere::tool {

class TextSource {
public:
    explicit TextSource(std::FILE* file) : file_(file) {}
    explicit TextSource(std::string_view bytes) : memory_(bytes) {}

    // Up to `room` bytes of text into `out`; 0 only at the end of the input
    // (or on a read error: then Failed()).
    std::size_t Read(char* out, std::size_t room);
    bool Failed() const { return failed_; }
    // Why the read failed, in words, taken on the thread that read.
    const std::string& Failure() const { return failure_; }
    bool Wide() const { return encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be; }
    std::uint64_t BytesRead() const { return bytesRead_; }  // of the file

private:
    enum class Encoding { kUnknown, kUtf8, kUtf16Le, kUtf16Be };
    enum class LineEnds { kUnknown, kNewline, kReturn };

    std::size_t RawRead(char* out, std::size_t room);
    void Start();
    void Fill();
    void Decode(bool atEnd);
    void FindLineEnds();

    std::FILE* file_ = nullptr;
    std::string_view memory_;
    bool failed_ = false;
    std::string failure_;
    std::uint64_t bytesRead_ = 0;
    bool rawEnd_ = false;
    Encoding encoding_ = Encoding::kUnknown;
    LineEnds lineEnds_ = LineEnds::kUnknown;
    std::string raw_;    // bytes read and not yet decoded (part of a UTF-16 character)
    std::string ready_;  // text decoded and not yet handed out
    std::size_t readyPos_ = 0;
    std::size_t decided_ = 0;  // ready_ up to here has '\n' line ends
};

// The text of bytes held in memory, as TextSource reads it; `bytes` itself
// (without a UTF-8 byte order mark) when nothing needs converting.
std::string_view DecodedText(std::string_view bytes, std::string& storage);

}  // namespace rarere::tool
