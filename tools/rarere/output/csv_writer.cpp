#include "output/csv_writer.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <cstring>
#include <vector>

#include "output/number_format.h"
#include "support/ordered_ring.h"
#include "support/parallel_tasks.h"

namespace rarere::tool {
namespace {

constexpr std::size_t kRowsPerRun = 4096;

std::string LabelHeader(const Bars& bars) { return bars.labelName.empty() ? "bar" : bars.labelName; }

// Rows are written through a raw pointer into room made beforehand: a
// row never takes more than its label's cells and 16 floats' worth.
constexpr std::size_t kFloatRoom = 24;

// The text of recently written floats, by their bits. Flags and stops hold
// one value for many bars, an open is often the close before it, a stop
// often equals a band, and prices keep coming back to the same cents: all
// of them are formatted once and copied after that.
class FloatTexts {
public:
    explicit FloatTexts(char decimal) : decimal_(decimal) {}

    char* Write(char* p, float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        // The flags' two values, without a look-up.
        if (bits == 0u || bits == 0x3F800000u) {
            *p = bits == 0u ? '0' : '1';
            return p + 1;
        }
        Entry& entry = entries_[(bits * 2654435761u) >> (32 - kBits)];
        if (!entry.used || entry.bits != bits) {
            entry.size = static_cast<std::uint8_t>(WriteFloat(entry.text, value) - entry.text);
            if (decimal_ != '.') std::replace(entry.text, entry.text + entry.size, '.', decimal_);
            entry.bits = bits;
            entry.used = true;
        }
        std::memcpy(p, entry.text, kFloatRoom);  // fixed size: one move; the rest is overwritten
        return p + entry.size;
    }

private:
    static constexpr int kBits = 10;
    char decimal_;
    struct Entry {
        std::uint32_t bits = 0;
        bool used = false;
        std::uint8_t size = 0;
        char text[kFloatRoom] = {};
    };
    Entry entries_[1 << kBits];
};

// A plain loop: find_first_of searches the set once per character.
bool NeedsQuotes(std::string_view cell, char delimiter) {
    for (char c : cell)
        if (c == delimiter || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

// Room for `rows` rows from `first` of `floats` cells each, labels included.
std::size_t RowRoom(const Bars& bars, std::size_t first, std::size_t last, int floats) {
    std::size_t room =
        (last - first) * (static_cast<std::size_t>(floats) * (kFloatRoom + 1) + 24) + kFloatRoom;
    if (!bars.labelName.empty())
        for (std::size_t bar = first; bar < last; ++bar) room += 2 * bars.labels.View(bar).size() + 2;
    return room;
}

// One cell at `p`, quoted when it holds the delimiter, a quote or a line
// break; takes at most 2 * cell.size() + 2 bytes.
char* WriteCell(char* p, std::string_view cell, char delimiter) {
    if (!NeedsQuotes(cell, delimiter)) {
        std::memcpy(p, cell.data(), cell.size());
        return p + cell.size();
    }
    *p++ = '"';
    for (char c : cell) {
        if (c == '"') *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

char* WriteLabel(char* p, const Bars& bars, std::size_t bar, char delimiter) {
    if (bars.labelName.empty()) return std::to_chars(p, p + 24, bar).ptr;
    return WriteCell(p, bars.labels.View(bar), delimiter);
}

// A run of formatted rows: room made once and reused, never zero-filled.
struct RowBuffer {
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0, size = 0;

    char* Room(std::size_t bytes) {
        if (capacity < bytes) {
            data.reset(new char[bytes]);
            capacity = bytes;
        }
        size = 0;
        return data.get();
    }
};

using RowFormat = std::function<void(std::size_t first, std::size_t last, RowBuffer& out)>;

// Rows [0, rows) formatted by `format(first, last, out)` on the usable
// cores, kRowsPerRun at a time, and given to `sink` in order while the
// next runs are formatted.
void FormatRowsInOrder(std::size_t rows, const RowFormat& format, const CsvSink& sink,
                       const RowsDone& rowsDone) {
    const std::size_t runs = (rows + kRowsPerRun - 1) / kRowsPerRun;
    const std::size_t workers = std::min(runs, static_cast<std::size_t>(UsableCores()));
    std::vector<RowBuffer> buffers(RingSlots(workers));
    RunOrderedRing(
        runs, workers,
        [&](std::size_t run, std::size_t slot) {
            const std::size_t first = run * kRowsPerRun;
            format(first, std::min(rows, first + kRowsPerRun), buffers[slot]);
        },
        [&](std::size_t run, std::size_t slot) {
            const RowBuffer& buffer = buffers[slot];
            if (buffer.size > 0) sink(std::string_view(buffer.data.get(), buffer.size));
            if (rowsDone) rowsDone(std::min(rows, (run + 1) * kRowsPerRun));
        });
}

}  // namespace

void AppendCell(std::string& out, std::string_view cell, char delimiter) {
    const std::size_t at = out.size();
    out.resize(at + 2 * cell.size() + 2);
    out.resize(static_cast<std::size_t>(WriteCell(out.data() + at, cell, delimiter) - out.data()));
}

void WriteEngineCsv(const Bars& bars, const EngineSeries& series, const CsvSink& sink,
                    const RowsDone& rowsDone, const CsvStyle& style) {
    const char d = style.delimiter;
    std::string header;
    AppendCell(header, LabelHeader(bars), d);
    for (const char* name : {"open", "high", "low", "close"}) (header += d) += name;
    for (int column = 0; column < kEngineColumns; ++column) (header += d) += EngineColumnName(column);
    header += '\n';
    sink(header);
    FormatRowsInOrder(
        static_cast<std::size_t>(bars.Count()),
        [&](std::size_t first, std::size_t last, RowBuffer& out) {
            char* const begin = out.Room(RowRoom(bars, first, last, 4 + kEngineColumns));
            char* p = begin;
            auto texts = std::make_unique<FloatTexts>(style.decimal);
            for (std::size_t bar = first; bar < last; ++bar) {
                p = WriteLabel(p, bars, bar, d);
                *p++ = d;
                if (bars.hasOpen) p = texts->Write(p, bars.open[bar]);
                const BarRecord& record = bars.records[bar];
                *p++ = d;
                p = texts->Write(p, record.high);
                *p++ = d;
                p = texts->Write(p, record.low);
                *p++ = d;
                p = texts->Write(p, record.close);
                for (int column = 0; column < kEngineColumns; ++column) {
                    *p++ = d;
                    if (series.Valid(column, static_cast<int>(bar)))
                        p = texts->Write(p, series.values[column][bar]);
                }
                *p++ = '\n';
            }
            out.size = static_cast<std::size_t>(p - begin);
        },
        sink, rowsDone);
}

void WriteResultCsv(const Bars& bars, const std::string& valueName, const float* result,
                    std::int64_t firstValid, const CsvSink& sink, const RowsDone& rowsDone,
                    const CsvStyle& style) {
    const char d = style.delimiter;
    std::string header;
    AppendCell(header, LabelHeader(bars), d);
    header += d;
    AppendCell(header, valueName, d);
    header += '\n';
    sink(header);
    FormatRowsInOrder(
        static_cast<std::size_t>(bars.Count()),
        [&](std::size_t first, std::size_t last, RowBuffer& out) {
            char* const begin = out.Room(RowRoom(bars, first, last, 1));
            char* p = begin;
            auto texts = std::make_unique<FloatTexts>(style.decimal);
            for (std::size_t bar = first; bar < last; ++bar) {
                p = WriteLabel(p, bars, bar, d);
                *p++ = d;
                if (firstValid >= 0 && static_cast<std::int64_t>(bar) >= firstValid)
                    p = texts->Write(p, result[bar]);
                *p++ = '\n';
            }
            out.size = static_cast<std::size_t>(p - begin);
        },
        sink, rowsDone);
}

}  // namespace rarere::tool
