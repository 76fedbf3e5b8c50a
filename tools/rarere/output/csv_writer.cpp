#include "output/csv_writer.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <cstring>
#include <vector>

#include "output/number_format.h"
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
            entry.bits = bits;
            entry.used = true;
        }
        std::memcpy(p, entry.text, kFloatRoom);  // fixed size: one move; the rest is overwritten
        return p + entry.size;
    }

private:
    static constexpr int kBits = 10;
    struct Entry {
        std::uint32_t bits = 0;
        bool used = false;
        std::uint8_t size = 0;
        char text[kFloatRoom] = {};
    };
    Entry entries_[1 << kBits];
};

// A plain loop: find_first_of searches the set once per character.
bool NeedsQuotes(std::string_view cell) {
    for (char c : cell)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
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

char* WriteLabel(char* p, const Bars& bars, std::size_t bar) {
    if (bars.labelName.empty()) return std::to_chars(p, p + 24, bar).ptr;
    const std::string_view label = bars.labels.View(bar);
    if (!NeedsQuotes(label)) {
        std::memcpy(p, label.data(), label.size());
        return p + label.size();
    }
    *p++ = '"';
    for (char c : label) {
        if (c == '"') *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

}  // namespace

void AppendCell(std::string& out, std::string_view cell) {
    if (!NeedsQuotes(cell)) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

char* RowBuffer::Room(std::size_t bytes) {
    if (capacity < bytes) {
        data.reset(new char[bytes]);
        capacity = bytes;
    }
    size = 0;
    return data.get();
}

void FormatRowsInOrder(std::size_t rows, std::size_t rowsPerRun,
                       const std::function<void(std::size_t, std::size_t, RowBuffer&)>& format,
                       const CsvSink& sink, const RowsDone& rowsDone) {
    const std::size_t runs = (rows + rowsPerRun - 1) / rowsPerRun;
    auto formatRun = [&](std::size_t run, RowBuffer& buffer) {
        const std::size_t first = run * rowsPerRun;
        format(first, std::min(rows, first + rowsPerRun), buffer);
    };
    auto hand = [&](std::size_t run, const RowBuffer& buffer) {
        if (buffer.size > 0) sink(std::string_view(buffer.data.get(), buffer.size));
        if (rowsDone) rowsDone(std::min(rows, (run + 1) * rowsPerRun));
    };
    // Each worker takes the next run as soon as it is done with one, into a
    // ring of buffers twice the workers; this thread hands the runs to the
    // sink in order as they become ready, so no worker waits for the others.
    const std::size_t workers = std::min(runs, static_cast<std::size_t>(UsableCores()));
    if (workers > 1) {
        const std::size_t slots = 2 * workers;
        std::vector<RowBuffer> buffers(slots);
        std::vector<std::size_t> formatted(slots, 0);  // run + 1 of the run a slot holds
        Monitor monitor;
        std::size_t claimed = 0, handed = 0;
        bool stop = false;
        auto work = [&] {
            for (;;) {
                std::size_t run;
                {
                    MonitorLock lock(monitor);
                    monitor.WaitUntil([&] { return stop || claimed >= runs || claimed < handed + slots; });
                    if (stop || claimed >= runs) return;
                    run = claimed++;
                }
                try {
                    formatRun(run, buffers[run % slots]);
                } catch (...) {
                    {
                        MonitorLock lock(monitor);
                        stop = true;
                    }
                    monitor.NotifyAll();
                    throw;  // kept by the tasks for Wait
                }
                {
                    MonitorLock lock(monitor);
                    formatted[run % slots] = run + 1;
                }
                monitor.NotifyAll();
            }
        };
        Tasks tasks;
        auto stopWorkers = [&] {
            {
                MonitorLock lock(monitor);
                stop = true;
            }
            monitor.NotifyAll();
            tasks.Wait();
        };
        try {
            for (std::size_t k = 0; k < workers; ++k) tasks.Start(work);
            for (std::size_t run = 0; run < runs; ++run) {
                {
                    MonitorLock lock(monitor);
                    monitor.WaitUntil([&] { return stop || formatted[run % slots] == run + 1; });
                    if (stop) break;
                }
                hand(run, buffers[run % slots]);
                {
                    MonitorLock lock(monitor);
                    handed = run + 1;
                }
                monitor.NotifyAll();
            }
        } catch (...) {
            try {
                stopWorkers();
            } catch (...) {  // the sink's failure is the one to report
            }
            throw;
        }
        stopWorkers();  // rethrows a worker's failure
        return;
    }
    RowBuffer buffer;
    for (std::size_t run = 0; run < runs; ++run) {
        formatRun(run, buffer);
        hand(run, buffer);
    }
}

void WriteEngineCsv(const Bars& bars, const EngineSeries& series, const CsvSink& sink,
                    const RowsDone& rowsDone) {
    std::string header;
    AppendCell(header, LabelHeader(bars));
    header += ",open,high,low,close";
    for (int column = 0; column < kEngineColumns; ++column) (header += ',') += EngineColumnName(column);
    header += '\n';
    sink(header);
    FormatRowsInOrder(
        static_cast<std::size_t>(bars.Count()), kRowsPerRun,
        [&](std::size_t first, std::size_t last, RowBuffer& out) {
            char* const begin = out.Room(RowRoom(bars, first, last, 4 + kEngineColumns));
            char* p = begin;
            auto texts = std::make_unique<FloatTexts>();
            for (std::size_t bar = first; bar < last; ++bar) {
                p = WriteLabel(p, bars, bar);
                *p++ = ',';
                if (bars.hasOpen) p = texts->Write(p, bars.open[bar]);
                const BarRecord& record = bars.records[bar];
                *p++ = ',';
                p = texts->Write(p, record.high);
                *p++ = ',';
                p = texts->Write(p, record.low);
                *p++ = ',';
                p = texts->Write(p, record.close);
                for (int column = 0; column < kEngineColumns; ++column) {
                    *p++ = ',';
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
                    std::int64_t firstValid, const CsvSink& sink, const RowsDone& rowsDone) {
    std::string header;
    AppendCell(header, LabelHeader(bars));
    header += ',';
    AppendCell(header, valueName);
    header += '\n';
    sink(header);
    FormatRowsInOrder(
        static_cast<std::size_t>(bars.Count()), kRowsPerRun,
        [&](std::size_t first, std::size_t last, RowBuffer& out) {
            char* const begin = out.Room(RowRoom(bars, first, last, 1));
            char* p = begin;
            auto texts = std::make_unique<FloatTexts>();
            for (std::size_t bar = first; bar < last; ++bar) {
                p = WriteLabel(p, bars, bar);
                *p++ = ',';
                if (firstValid >= 0 && static_cast<std::int64_t>(bar) >= firstValid)
                    p = texts->Write(p, result[bar]);
                *p++ = '\n';
            }
            out.size = static_cast<std::size_t>(p - begin);
        },
        sink, rowsDone);
}

}  // namespace rarere::tool
