/*
 * Streams a file or a piece of memory as UTF-8 text with lone carriage returns turned into '\n';
 * "\r\n" passes unchanged. The first Read calls Start, which finds the encoding from the byte
 * order mark. After that Fill adds raw bytes to `raw_`, Decode moves them as UTF-8 to `ready_`,
 * and FindLineEnds advances `decided_`. Read hands out the part of `ready_` between `readyPos_`
 * and `decided_`, or reads straight into the caller's buffer once nothing needs converting.
 */
#include "bars/text_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "support/file_names.h"

namespace rarere::tool {
namespace {

// Raw bytes taken at a time while converting.
constexpr std::size_t kFillBytes = std::size_t{64} << 10;
// Text with no line end in this much of its start is taken to end its
// lines with '\n' (the reader then reports the overlong line).
constexpr std::size_t kLineEndSearch = std::size_t{1} << 20;

// U+20AC becomes E2 82 AC. Surrogates are not checked here; Decode replaces lone ones before it
// calls this.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr std::uint32_t kReplacement = 0xFFFD;  // for a lone surrogate or an odd last byte

}  // namespace

// Returns 0 at the end of the input. A read error ends the text in the same way and is told apart
// by `failed_`; bytes read before it still count.
std::size_t TextSource::RawRead(char* out, std::size_t room) {
    if (file_ != nullptr) {
        const std::size_t got = std::fread(out, 1, room, file_);
        if (got < room && std::ferror(file_)) {
            failed_ = true;
            failure_ = LastFailure();
        }
        bytesRead_ += got;
        return got;
    }
    const std::size_t got = std::min(room, memory_.size());
    if (got > 0) std::memcpy(out, memory_.data(), got);
    memory_.remove_prefix(got);
    bytesRead_ += got;
    return got;
}

void TextSource::Start() {
    // The byte order mark, however the first reads come.
    char head[3];
    std::size_t have = 0;
    // A read may give fewer bytes than asked for, so this goes on until three are there or nothing
    // more comes.
    while (have < sizeof head) {
        const std::size_t got = RawRead(head + have, sizeof head - have);
        if (got == 0) break;
        have += got;
    }
    rawEnd_ = have < sizeof head;
    std::string_view start(head, have);
    encoding_ = Encoding::kUtf8;
    if (start.substr(0, 3) == "\xEF\xBB\xBF") {
        start.remove_prefix(3);
    } else if (start.substr(0, 2) == "\xFF\xFE") {
        encoding_ = Encoding::kUtf16Le;
        start.remove_prefix(2);
    } else if (start.substr(0, 2) == "\xFE\xFF") {
        encoding_ = Encoding::kUtf16Be;
        start.remove_prefix(2);
    }
    // What follows the mark is text and must be kept: after a two-byte mark, the third byte is the
    // first half of a UTF-16 unit.
    raw_.assign(start);
    Decode(rawEnd_);
    FindLineEnds();
}

// For UTF-16, a trailing odd byte or a high surrogate without its second unit stays in `raw_`
// until more bytes come. With `atEnd` nothing is held back.
void TextSource::Decode(bool atEnd) {
    if (encoding_ == Encoding::kUtf8) {
        ready_.append(raw_);
        raw_.clear();
        return;
    }
    const bool little = encoding_ == Encoding::kUtf16Le;
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw_.data());
    const auto unit = [bytes, little](std::size_t k) {
        return little ? static_cast<std::uint32_t>(bytes[k] | bytes[k + 1] << 8)
                      : static_cast<std::uint32_t>(bytes[k] << 8 | bytes[k + 1]);
    };
    const std::size_t n = raw_.size();
    std::size_t i = 0;
    while (i + 1 < n) {
        std::uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00) {  // a high surrogate: its pair follows
            if (i + 4 > n && !atEnd) break;
            const std::uint32_t low = i + 4 <= n ? unit(i + 2) : 0;
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                AppendUtf8(ready_, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 4;
                continue;
            }
            // Two bytes are consumed for the lone surrogate, so the unit after it is still read on
            // its own.
            c = kReplacement;
        } else if (c >= 0xDC00 && c < 0xE000) {
            c = kReplacement;
        }
        AppendUtf8(ready_, c);
        i += 2;
    }
    if (atEnd && i < n) {
        AppendUtf8(ready_, kReplacement);
        i = n;
    }
    raw_.erase(0, i);
}

// The kind of line end is settled once for the whole text. While it is unknown `decided_` stays
// put and Read can hand out nothing. A '\r' as the last character so far waits, since a '\n' may
// follow; at the end of the input a kind is settled in every case.
void TextSource::FindLineEnds() {
    if (lineEnds_ == LineEnds::kUnknown) {
        // The first line end tells: '\n' or "\r\n", or '\r' alone.
        const std::size_t at = ready_.find_first_of("\r\n", readyPos_);
        if (at == std::string::npos) {
            if (rawEnd_ || ready_.size() - readyPos_ >= kLineEndSearch) lineEnds_ = LineEnds::kNewline;
        } else if (ready_[at] == '\n') {
            lineEnds_ = LineEnds::kNewline;
        } else if (at + 1 < ready_.size()) {
            lineEnds_ = ready_[at + 1] == '\n' ? LineEnds::kNewline : LineEnds::kReturn;
        } else if (rawEnd_) {
            lineEnds_ = LineEnds::kReturn;
        }
    }
    if (lineEnds_ == LineEnds::kUnknown) return;
    // Text before `decided_` has been converted already.
    if (lineEnds_ == LineEnds::kReturn)
        std::replace(ready_.begin() + static_cast<std::ptrdiff_t>(decided_), ready_.end(), '\r', '\n');
    decided_ = ready_.size();
}

void TextSource::Fill() {
    if (!rawEnd_) {
        const std::size_t old = raw_.size();
        raw_.resize(old + kFillBytes);
        // New bytes go behind those Decode left over, and the string is then cut back to what
        // came. A short read is not taken as the end here, an empty one is.
        const std::size_t got = RawRead(raw_.data() + old, kFillBytes);
        raw_.resize(old + got);
        rawEnd_ = got == 0;
    }
    Decode(rawEnd_);
    FindLineEnds();
}

// Returns less than `room` when the input has ended or failed, so a short count means there is no
// more.
std::size_t TextSource::Read(char* out, std::size_t room) {
    if (encoding_ == Encoding::kUnknown) Start();
    std::size_t done = 0;
    while (done < room) {
        if (readyPos_ == decided_ && readyPos_ > 0) {  // all handed out: start afresh
            ready_.erase(0, readyPos_);
            decided_ -= readyPos_;
            readyPos_ = 0;
        }
        // Both buffers must be empty, or the bytes read here would overtake text still waiting in
        // them.
        if (readyPos_ == ready_.size() && raw_.empty() && encoding_ == Encoding::kUtf8 &&
            lineEnds_ == LineEnds::kNewline) {
            // Nothing to convert: straight from the file.
            if (!rawEnd_) {
                const std::size_t want = room - done;
                const std::size_t got = RawRead(out + done, want);
                done += got;
                rawEnd_ = got < want;
            }
            return done;
        }
        if (readyPos_ == decided_) {
            // Bytes left in `raw_` at the end still need a last Fill, which decodes them with
            // `atEnd` set.
            if (rawEnd_ && raw_.empty() && decided_ == ready_.size()) return done;
            Fill();
            continue;
        }
        const std::size_t n = std::min(room - done, decided_ - readyPos_);
        std::memcpy(out + done, ready_.data() + readyPos_, n);
        readyPos_ += n;
        done += n;
    }
    return done;
}

// The result points into `bytes` when no conversion is needed and into `storage` otherwise, so
// both must outlive it.
std::string_view DecodedText(std::string_view bytes, std::string& storage) {
    const bool wide = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::size_t at = text.find_first_of("\r\n");
    const bool bareReturn =
        at != std::string_view::npos && text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n');
    if (!wide && !bareReturn) return text;
    // Gets `bytes` with its mark, from which Start tells the encoding.
    TextSource source(bytes);
    storage.clear();
    char block[kFillBytes];
    while (const std::size_t got = source.Read(block, sizeof block)) storage.append(block, got);
    return storage;
}

}  // namespace rarere::tool
