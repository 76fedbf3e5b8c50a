// Reading a bar file: large blocks, each cut at record ends and parsed in
// stretches on every core, then the stretches joined in order with the
// dates checked across their borders.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "bars/bar_chunk.h"
#include "bars/bar_columns.h"
#include "bars/bars.h"
#include "bars/csv_cells.h"
#include "bars/text_source.h"
#include "support/file_names.h"
#include "support/out_of_memory.h"
#include "support/parallel_tasks.h"
#include "support/prefault.h"
#include "support/tool_error.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace rarere::tool {
namespace {

// The next record end at or after `from`: a line end, outside quotes when
// `quoted`, where `quotes` is the number of quote characters before `from`
// (updated). npos when there is none. A record's line ends are those its
// reader stops at, which toggles on every quote character, doubled or not.
std::size_t RecordEnd(std::string_view text, std::size_t from, bool quoted, std::size_t& quotes) {
    for (std::size_t pos = from;;) {
        const std::size_t lineEnd = text.find('\n', pos);
        if (lineEnd == std::string_view::npos || !quoted) return lineEnd;
        const std::size_t between =
            static_cast<std::size_t>(std::count(text.data() + pos, text.data() + lineEnd, '"'));
        quotes += between;
        if (quotes % 2 == 0) return lineEnd;
        pos = lineEnd + 1;
    }
}

// `whole` in at most `count` pieces of about equal size, each ending at a
// record end (the last at the end of `whole`).
std::vector<std::string_view> SplitAtRecordEnds(std::string_view whole, std::size_t count, bool quoted) {
    std::vector<std::string_view> pieces;
    std::size_t begin = 0, quotes = 0;
    for (std::size_t k = 1; k <= count && begin < whole.size(); ++k) {
        std::size_t end = whole.size();
        if (k < count) {
            const std::size_t target = std::max(begin, whole.size() / count * k);
            if (quoted)
                quotes +=
                    static_cast<std::size_t>(std::count(whole.data() + begin, whole.data() + target, '"'));
            const std::size_t lineEnd = RecordEnd(whole, target, quoted, quotes);
            if (lineEnd != std::string_view::npos) {
                end = lineEnd + 1;
                if (quoted) quotes = 0;  // even at a record end: the next piece starts afresh
            }
        }
        pieces.push_back(whole.substr(begin, end - begin));
        begin = end;
    }
    return pieces;
}

[[noreturn]] void Fail(const std::string& path, long line, const std::string& what) {
    throw ToolError(path + (line > 0 ? ": line " + std::to_string(line) : std::string()) + ": " + what);
}

// The dates' direction and the last one, under one reading of them.
struct OrderCheck {
    int direction = 0;  // 1 ascending, -1 descending, 0 not yet known
    double lastKey = 0;
    // A step the wrong way, kept while the order of day and month is open.
    long failLine = 0;
    std::string failure;
};

// Bytes in, bars out: the header first, then block after block.
class BarReader {
public:
    BarReader(const std::string& path, const ReadOptions& options, std::uint64_t sizeHint)
        : options_(options), sizeHint_(sizeHint) {
        bars_.path = path;
    }

    // `text` ends at a record end unless `atEnd`; returns how much of it was
    // used (the rest comes again with more text after it).
    std::size_t Feed(std::string_view text, bool atEnd) {
        const std::size_t used = Parse(text, atEnd);
        JoinParsed();
        return used;
    }
    // Feed in two steps: the stretches parsed, then joined to the bars. The
    // joins need only the stretches' own arrays, so `text` may be
    // overwritten between the two.
    std::size_t Parse(std::string_view text, bool atEnd);
    void JoinParsed();
    Bars Finish();
    std::size_t BarsRead() const { return bars_.records.size(); }
    long LinesDone() const { return linesDone_; }
    // About how many bars the whole file holds, from the bytes a bar so far.
    // The input is UTF-16: about two bytes of the file a byte of text.
    void HalveSizeHint() { sizeHint_ /= 2; }
    std::uint64_t BarsExpected() const {
        return bytesDone_ == 0 ? 0
                               : static_cast<std::uint64_t>(static_cast<double>(sizeHint_) /
                                                            static_cast<double>(bytesDone_) *
                                                            static_cast<double>(BarsRead()));
    }

private:
    std::size_t ReadHeader(std::string_view text, bool atEnd);
    void Join(BarChunk& chunk, long firstLine);
    void NoteDayMonth(const double* keys, std::string_view label, long line);
    void CheckOneReading(const BarChunk& chunk, long firstLine);
    void CheckReadings(const BarChunk& chunk, long firstLine);
    std::string NotLikeTheOthers(std::string_view label) const;
    std::string OutOfOrder(const BarChunk& chunk, std::size_t bar, int direction) const;
    void ReserveFromSample(std::size_t bytes);
    int Reading() const { return readings_ && layout_.dayMonth == DayMonthOrder::kDayFirst ? 1 : 0; }

    ReadOptions options_;
    std::uint64_t sizeHint_;
    Bars bars_;
    BarLayout layout_;
    bool haveHeader_ = false;
    bool reserved_ = false;
    long linesDone_ = 0;           // lines before the text fed next
    std::uint64_t bytesDone_ = 0;  // data bytes parsed
    bool firstHasDate_ = false;
    // Month first, then day first: while dates a/b/yyyy have not shown
    // which order they use, both readings are checked side by side.
    OrderCheck checks_[2];
    bool readings_ = false;  // a date a/b/yyyy seen while the order was open
    std::string firstOpenLabel_;
    long firstOpenLine_ = 0;
    long lastLine_ = 0;
    long footerLine_ = 0;  // a row without price cells that only blank lines followed so far
    std::string footerError_;
    std::string timeOfDay_;        // a separate time column's first value
    bool timesOfDayVary_ = false;  // ... and whether any other differs
    SuspectCounts suspects_;
    std::vector<BarChunk> chunks_;
    bool joinPending_ = false;     // chunks_ parsed and not yet joined
    std::size_t parsedBytes_ = 0;  // ... from so many bytes of text
    // Last, so that it ends (joining its thread) before the arrays it
    // prefaults are freed.
    std::unique_ptr<Tasks> prefaulting_;
};

std::size_t BarReader::ReadHeader(std::string_view text, bool atEnd) {
    std::size_t pos = 0;
    QuotedRecord record;
    for (;;) {
        const std::size_t start = pos;
        if (pos >= text.size() || !NextQuotedRecord(text, pos, ',', atEnd, record)) return start;
        // A line of one empty cell, quoted or not, is blank, as among the
        // data (split at commas: "";"close" is one empty cell, then more).
        const bool blank = record.cells.size() == 1 && record.cells[0].empty() && record.badQuoteCell < 0;
        // The decimal mark is judged on the same data however the input
        // is cut into blocks: the whole sample, or all there is.
        const std::size_t sample = options_.shape.decimalSampleBytes;
        if (!blank && !atEnd && text.size() - pos < sample) return start;
        linesDone_ += record.lines > 0 ? record.lines : 1;
        if (blank) continue;
        std::string_view line = text.substr(start, pos - start);
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        line = TrimCell(line);
        // The separator from the raw line, then the cells split by it.
        const char separator = DetectSeparator(line);
        std::size_t again = start;
        NextQuotedRecord(text, again, separator, true, record);
        layout_ = FindColumns(bars_.path, linesDone_, separator, record.cells);
        haveHeader_ = true;
        bars_.hasOpen = layout_.open >= 0;
        bars_.hasHighLow = layout_.high >= 0;
        if (layout_.label >= 0) bars_.labelName = layout_.names[layout_.label];
        layout_.dayMonth = options_.dayMonth;
        layout_.decimalComma =
            options_.decimalComma ||
            DetectDecimalComma(layout_, text.substr(pos, options_.shape.decimalSampleBytes));
        if (auto warning =
                UnreadDateWarning(bars_.path, layout_, text.substr(pos, options_.shape.decimalSampleBytes)))
            bars_.warnings.push_back(*warning);
        return pos;
    }
}

void BarReader::ReserveFromSample(std::size_t bytes) {
    reserved_ = true;
    if (sizeHint_ == 0 || bars_.records.empty() || bytes == 0) return;
    // As many bars as the file holds at the sample's bytes a bar, and a little more.
    const double perBar = static_cast<double>(bytes) / static_cast<double>(bars_.records.size());
    const auto bars = static_cast<std::size_t>(static_cast<double>(sizeHint_) / perBar * 1.02) + 1024;
    const double labelPerBar =
        static_cast<double>(bars_.labels.text.size()) / static_cast<double>(bars_.records.size());
    // Only a hint: where the address space has no room for it (a short
    // sample of a long, damaged file: more than a vector's maximum size),
    // the arrays grow as they fill.
    try {
        bars_.records.reserve(bars);
        if (bars_.hasOpen) bars_.open.reserve(bars);
        if (!bars_.labelName.empty())
            bars_.labels.Reserve(bars,
                                 static_cast<std::size_t>(labelPerBar * static_cast<double>(bars)) + 1024);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // The joins append to these arrays one stretch after another: their
    // pages are made ready meanwhile on a thread of their own, a slice of
    // each array at a time, as the joins fill them.
    struct Region {
        char* data;
        std::size_t bytes;
    };
    // Nine tenths of the room reserved: the reserve is an estimate with a
    // margin, and pages the file never fills would add to its memory.
    const auto unused = [](auto& array) {
        const std::size_t room = (array.capacity() - array.size()) * sizeof(array[0]);
        return Region{reinterpret_cast<char*>(array.data() + array.size()), room / 10 * 9};
    };
    const Region regions[] = {unused(bars_.records), unused(bars_.open), unused(bars_.labels.text)};
    // A small file's pages come quickly as they are written.
    if (regions[0].bytes + regions[1].bytes + regions[2].bytes < (std::size_t{8} << 20)) return;
    try {
        prefaulting_ = std::make_unique<Tasks>();
        prefaulting_->Start([regions] {
            constexpr std::size_t kSlices = 64;
            for (std::size_t k = 0; k < kSlices; ++k)
                for (const Region& r : regions) {
                    const std::size_t from = r.bytes / kSlices * k,
                                      to = k + 1 == kSlices ? r.bytes : from + r.bytes / kSlices;
                    Prefault(r.data + from, to - from);
                }
        });
    } catch (...) {  // no thread: the pages come as they are written
    }
}

std::size_t BarReader::Parse(std::string_view text, bool atEnd) {
    std::size_t used = 0;
    if (!haveHeader_) {
        used = ReadHeader(text, atEnd);
        if (!haveHeader_) return used;
        text.remove_prefix(used);
    }
    if (text.empty()) return used;
    // The stretches keep their arrays from block to block.
    std::vector<BarChunk>& chunks = chunks_;
    for (BarChunk& chunk : chunks) chunk.Clear();
    // Records may hold line breaks inside quotes; a block without quote
    // characters takes the plain reader, which splits cells only.
    const bool quoted = std::memchr(text.data(), '"', text.size()) != nullptr;
    std::string_view whole = text;
    if (!quoted && !atEnd) {  // whole lines only, unless this is the end of the input
        const std::size_t lastEnd = text.rfind('\n');
        if (lastEnd == std::string_view::npos) return used;
        whole = text.substr(0, lastEnd + 1);
    }
    const ReadShape& shape = options_.shape;
    const std::size_t cores = static_cast<std::size_t>(shape.stretches > 0 ? shape.stretches : UsableCores());
    const std::size_t stretches =
        std::clamp<std::size_t>(whole.size() / std::max<std::size_t>(shape.minStretchBytes, 1), 1, cores);
    const std::vector<std::string_view> pieces = SplitAtRecordEnds(whole, stretches, quoted);
    chunks.resize(pieces.size());
    // Every piece but the last ends at a record end; the last may stop
    // short of an open record, which comes again with the next block.
    std::size_t lastParsed = 0;
    const auto parse = [&](std::size_t k) {
        const bool last = k + 1 == pieces.size();
        if (!quoted) {
            ParsePlainChunk(layout_, pieces[k], chunks[k]);
            if (last) lastParsed = pieces[k].size();
        } else {
            const std::size_t done = ParseQuotedChunk(layout_, pieces[k], atEnd || !last, chunks[k]);
            if (last) lastParsed = done;
        }
    };
    {
        Tasks workers;
        for (std::size_t k = 1; k < pieces.size(); ++k) workers.Start([&parse, k] { parse(k); });
        parse(0);
        workers.Wait();
    }
    parsedBytes_ = whole.size() - pieces.back().size() + lastParsed;
    joinPending_ = true;
    return used + parsedBytes_;
}

void BarReader::JoinParsed() {
    if (!joinPending_) return;
    joinPending_ = false;
    for (BarChunk& chunk : chunks_) {
        const long firstLine = linesDone_;
        // A line of text after the bars is a footer only when nothing follows it.
        if (footerLine_ > 0 && chunk.firstRowLine > 0) Fail(bars_.path, footerLine_, footerError_);
        Join(chunk, firstLine);
        if (chunk.errorLine > 0) Fail(bars_.path, firstLine + chunk.errorLine, chunk.error);
        if (chunk.footerLine > 0) {
            footerLine_ = firstLine + chunk.footerLine;
            footerError_ = std::move(chunk.footerError);
        }
        linesDone_ += chunk.linesSeen;
    }
    bytesDone_ += parsedBytes_;
    if (!reserved_) ReserveFromSample(parsedBytes_);
}

// A date a/b/yyyy while the order of day and month may be open: one that
// exists in one order only settles it, and the other reading's checks end.
void BarReader::NoteDayMonth(const double* keys, std::string_view label, long line) {
    const std::string column = layout_.Column(layout_.label) + ": ";
    if (layout_.dayMonth != DayMonthOrder::kFromData) {  // settled in this block
        if (std::isnan(keys[Reading()])) Fail(bars_.path, line, column + OtherOrderMessage(layout_, label));
        return;
    }
    if (!readings_) {
        readings_ = true;
        checks_[1] = checks_[0];
        firstOpenLabel_ = label;
        firstOpenLine_ = line;
    }
    if (!std::isnan(keys[0]) && !std::isnan(keys[1])) return;
    const bool dayFirst = std::isnan(keys[0]);
    layout_.dayMonth = dayFirst ? DayMonthOrder::kDayFirst : DayMonthOrder::kMonthFirst;
    layout_.dayMonthFrom = "'" + std::string(label) + "' (line " + std::to_string(line) + ")";
    const OrderCheck& kept = checks_[dayFirst ? 1 : 0];
    if (kept.failLine > 0) Fail(bars_.path, kept.failLine, kept.failure);
}

std::string BarReader::NotLikeTheOthers(std::string_view label) const {
    return layout_.Column(layout_.label) + ": '" + std::string(label) + "' is not a " +
           (firstHasDate_ ? "date" : "number") + " like the others (e.g. " +
           (firstHasDate_ ? "2004-08-19, 2004-08-19 09:30" : "1, 2, 3") + ")";
}

std::string BarReader::OutOfOrder(const BarChunk& chunk, std::size_t i, int direction) const {
    const std::string before = i > 0 ? std::string(chunk.Label(i - 1)) : bars_.labels.back();
    return layout_.Column(layout_.label) + ": '" + std::string(chunk.Label(i)) + "' after '" + before +
           "' (line " + std::to_string(lastLine_) + "): dates must be strictly " +
           (direction >= 0 ? "ascending" : "descending") +
           " throughout the file; sort the file or remove the repeated bar";
}

// Two equal first times leave the direction open; they fail as ascending.
bool Steps(OrderCheck& check, double key) {
    if (check.direction == 0 && key != check.lastKey) check.direction = key > check.lastKey ? 1 : -1;
    return check.direction >= 0 ? key > check.lastKey : key < check.lastKey;
}

// The usual stretch: one reading of the dates.
void BarReader::CheckOneReading(const BarChunk& chunk, long firstLine) {
    OrderCheck& check = checks_[Reading()];
    for (std::size_t i = 0; i < chunk.records.size(); ++i) {
        const long line = firstLine + chunk.lines[i];
        if (bars_.labels.empty() && i == 0) {
            firstHasDate_ = chunk.hasDate[i];
        } else {
            if (static_cast<bool>(chunk.hasDate[i]) != firstHasDate_)
                Fail(bars_.path, line, NotLikeTheOthers(chunk.Label(i)));
            if (!Steps(check, chunk.keys[i])) Fail(bars_.path, line, OutOfOrder(chunk, i, check.direction));
        }
        check.lastKey = chunk.keys[i];
        lastLine_ = line;
    }
}

// A stretch with dates a/b/yyyy read while the order of day and month was
// open, or while it still is: both readings.
void BarReader::CheckReadings(const BarChunk& chunk, long firstLine) {
    std::size_t nextOpen = 0;  // into chunk.dayFirstKeys
    for (std::size_t i = 0; i < chunk.records.size(); ++i) {
        const long line = firstLine + chunk.lines[i];
        const bool first = bars_.labels.empty() && i == 0;
        double keys[2] = {chunk.keys[i], chunk.keys[i]};
        const bool open = nextOpen < chunk.dayFirstKeys.size() && chunk.dayFirstKeys[nextOpen].first == i;
        if (open) keys[1] = chunk.dayFirstKeys[nextOpen++].second;
        if (first)
            firstHasDate_ = chunk.hasDate[i];
        else if (static_cast<bool>(chunk.hasDate[i]) != firstHasDate_)
            Fail(bars_.path, line, NotLikeTheOthers(chunk.Label(i)));
        if (open) NoteDayMonth(keys, chunk.Label(i), line);
        const bool both = readings_ && layout_.dayMonth == DayMonthOrder::kFromData;
        for (int r = 0; !first && r < (both ? 2 : 1); ++r) {
            const int reading = both ? r : Reading();
            OrderCheck& check = checks_[reading];
            if (check.failLine > 0 || Steps(check, keys[reading])) continue;
            if (!both) Fail(bars_.path, line, OutOfOrder(chunk, i, check.direction));
            check.failLine = line;
            check.failure = OutOfOrder(chunk, i, check.direction);
            // Out of order in both readings: whichever the order, the file fails.
            const OrderCheck& other = checks_[1 - r];
            if (other.failLine > 0) Fail(bars_.path, other.failLine, other.failure);
        }
        checks_[0].lastKey = keys[0];
        checks_[1].lastKey = keys[1];
        lastLine_ = line;
    }
}

// Appends a stretch's bars, checking that the dates keep one direction.
void BarReader::Join(BarChunk& chunk, long firstLine) {
    const std::size_t n = chunk.records.size();
    const bool labelled = !bars_.labelName.empty();
    if (labelled && chunk.dayFirstKeys.empty() &&
        !(readings_ && layout_.dayMonth == DayMonthOrder::kFromData))
        CheckOneReading(chunk, firstLine);
    else if (labelled)
        CheckReadings(chunk, firstLine);
    if (layout_.labelTime >= 0 && !chunk.keys.empty()) {
        if (bars_.labels.empty()) timeOfDay_ = chunk.firstTimeOfDay;
        if (chunk.timesOfDayVary || chunk.firstTimeOfDay != timeOfDay_) timesOfDayVary_ = true;
    }
    suspects_.Add(chunk.suspects, firstLine);
    bars_.records.insert(bars_.records.end(), chunk.records.begin(), chunk.records.end());
    if (bars_.hasOpen) bars_.open.insert(bars_.open.end(), chunk.open.begin(), chunk.open.end());
    if (labelled) bars_.labels.AppendAll(chunk.labelText, chunk.labelEnd.data(), n);
}

Bars BarReader::Finish() {
    prefaulting_.reset();
    const std::string& path = bars_.path;
    if (!haveHeader_) Fail(path, 0, "the file is empty (expected a header row naming high, low and close)");
    if (bars_.records.empty())
        Fail(path, 0,
             suspects_.count[kSkippedRow] > 0 ? "no bars: every row after the header has its prices missing"
                                              : "no bars after the header row");
    if (readings_ && layout_.dayMonth == DayMonthOrder::kFromData)
        Fail(path, firstOpenLine_,
             layout_.Column(layout_.label) + ": dates such as '" + firstOpenLabel_ +
                 "' read as day/month/year or as month/day/year, and none has a day above 12 to tell "
                 "which; give --day-first or --month-first");
    bars_.dayFirst = layout_.dayMonth == DayMonthOrder::kDayFirst;
    for (std::string& warning : SuspectWarnings(path, suspects_))
        bars_.warnings.push_back(std::move(warning));
    if (footerLine_ > 0)
        bars_.warnings.push_back("warning: " + path + ": line " + std::to_string(footerLine_) +
                                 ", after the last bar, has no price cells: skipped as a footer");
    if (layout_.labelTime >= 0) {
        // Bars at different times of day are told apart by both columns; a
        // time column with one value throughout (a daily file's 00:00) adds
        // nothing, and the labels stay the dates.
        if (timesOfDayVary_) {
            bars_.labelName += ' ';
            bars_.labelName += layout_.names[layout_.labelTime];
        } else {
            bars_.warnings.push_back("warning: " + path + ": " + layout_.Column(layout_.labelTime) + " is " +
                                     timeOfDay_ + " on every bar, so the labels show the dates alone");
            const std::size_t cut = timeOfDay_.size() + 1;
            LabelList dates;
            dates.Reserve(bars_.labels.size(), bars_.labels.text.size());
            for (std::size_t i = 0; i < bars_.labels.size(); ++i) {
                const std::string_view label = bars_.labels.View(i);
                dates.Append(label.substr(0, label.size() - cut));
            }
            bars_.labels = std::move(dates);
        }
    }
    if (checks_[Reading()].direction < 0) {
        std::reverse(bars_.records.begin(), bars_.records.end());
        std::reverse(bars_.open.begin(), bars_.open.end());
        LabelList reversed;
        reversed.Reserve(bars_.labels.size(), bars_.labels.text.size());
        for (std::size_t i = bars_.labels.size(); i-- > 0;) reversed.Append(bars_.labels.View(i));
        bars_.labels = std::move(reversed);
    }
    return std::move(bars_);
}

// The old DOS end-of-file mark (Ctrl-Z), which some programs still write
// after the last line.
std::string_view WithoutEndMark(std::string_view text) {
    while (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
    return text;
}

}  // namespace

Bars ParseBars(const std::string& path, std::string_view text, const ReadOptions& options) {
    std::string storage;
    text = WithoutEndMark(DecodedText(text, storage));
    BarReader reader(path, options, text.size());
    const std::size_t used = reader.Feed(text, true);
    if (used < text.size()) reader.Feed(text.substr(used), true);
    return reader.Finish();
}

Bars ReadBars(const std::string& path, const ReadOptions& options) {
    const bool isStdin = path == "-";
    std::error_code ec;
    if (!isStdin && std::filesystem::is_directory(PathOf(path), ec))
        Fail(path, 0, "this is a folder; name a bar file in it (scan takes a folder)");
    std::FILE* file = isStdin ? stdin : OpenStream(path, "rb");
    if (file == nullptr) Fail(path, 0, "cannot open: " + LastFailure());
#ifdef _WIN32
    if (isStdin) _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(isStdin ? nullptr : file, &std::fclose);
    const std::uint64_t size = isStdin ? 0 : std::filesystem::file_size(PathOf(path), ec);
    return ReadBarStream(file, isStdin ? "stdin" : path, ec ? 0 : size, options);
}

namespace {

// A record this long is no bar (damaged padding, a file of zeros): it is
// parsed as it stands, so that its fault is reported without holding
// gigabytes of it.
constexpr std::size_t kLongestRecord = std::size_t{32} << 20;

// Blocks from this size on are read while the one before is joined.
constexpr std::size_t kReadAheadBytes = std::size_t{1} << 20;

Bars ReadBlocks(std::FILE* file, const std::string& path, std::uint64_t size, const ReadOptions& options,
                BarReader& reader) {
    // Small files need no block of full size (and scan reads many of them).
    const std::size_t blockBytes = std::max<std::size_t>(options.shape.blockBytes, 1);
    std::size_t capacity = size > 0 && size < blockBytes ? static_cast<std::size_t>(size) + 4096 : blockBytes;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::size_t filled = 0;
    TextSource source(file);
    bool first = true;
    std::size_t got = 0;
    bool readAhead = false;  // `got` bytes came while the last block was joined
    for (;;) {
        if (filled == capacity && capacity >= std::max(blockBytes, kLongestRecord)) {
            const long line = reader.LinesDone() + 1;
            reader.Feed(std::string_view(buffer.get(), filled), true);
            Fail(path, line, "longer than " + std::to_string(capacity >> 20) + " MB without a line end");
        }
        if (filled == capacity) {  // one record longer than the block
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            std::memcpy(larger.get(), buffer.get(), filled);
            buffer = std::move(larger);
            capacity *= 2;
        }
        if (!readAhead) got = source.Read(buffer.get() + filled, capacity - filled);
        readAhead = false;
        if (first && source.Wide()) reader.HalveSizeHint();
        first = false;
        filled += got;
        const bool atEnd = got == 0;
        if (atEnd && source.Failed()) Fail(path, 0, "read error: " + source.Failure());
        std::string_view text(buffer.get(), filled);
        if (atEnd) {
            text = WithoutEndMark(text);
            const std::size_t used = reader.Feed(text, true);
            if (used < text.size()) reader.Feed(text.substr(used), true);
            break;
        }
        const std::size_t used = reader.Parse(text, false);
        std::memmove(buffer.get(), buffer.get() + used, filled - used);
        filled -= used;
        {
            // A large block's successor is read while its stretches are
            // joined (the joins take about as long); a failed join ends the
            // read before the buffer goes.
            Tasks reading;
            try {
                if (used >= kReadAheadBytes && filled < capacity) {
                    reading.Start([&] { got = source.Read(buffer.get() + filled, capacity - filled); });
                    readAhead = true;
                }
            } catch (const std::system_error&) {  // no thread: read after the join
            }
            reader.JoinParsed();
            reading.Wait();
        }
        if (options.bytesRead) options.bytesRead(source.BytesRead());
    }
    return reader.Finish();
}

}  // namespace

Bars ReadBarStream(std::FILE* file, const std::string& path, std::uint64_t size, const ReadOptions& options) {
    BarReader reader(path, options, size);
    return ReportingOutOfMemory([&] { return ReadBlocks(file, path, size, options, reader); },
                                [&] {
                                    return OutOfMemoryMessage(
                                        path, reader.BarsRead(),
                                        std::max<std::uint64_t>(reader.BarsExpected(), reader.BarsRead()));
                                });
}

}  // namespace rarere::tool
