/*
 * Turns bars and computed series into CSV text held in one string, which the caller then writes
 * out. Both writers emit a header and one row per bar, passing labels through the quoting helper
 * and numbers through AppendFloat. Separators are written even when a value is missing, so every
 * row keeps the same number of cells.
 */
#include "csv_writer.h"

#include "number_format.h"

namespace rarere::tool {
namespace {

std::string LabelHeader(const Bars& bars) { return bars.labelName.empty() ? "bar" : bars.labelName; }

}  // namespace

void AppendCell(std::string& out, const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        out += cell;
        return;
    }
    // Inner quotes are doubled within the outer pair: the cell a"b becomes "a""b".
    out += '"';
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string EngineCsv(const Bars& bars, const EngineSeries& series) {
    std::string out;
    AppendCell(out, LabelHeader(bars));
    out += ",open,high,low,close";
    for (int column = 0; column < kEngineColumns; ++column) (out += ',') += EngineColumnName(column);
    out += '\n';
    for (int bar = 0; bar < bars.Count(); ++bar) {
        AppendCell(out, bars.Label(bar));
        out += ',';
        // Bars without an open column leave this cell empty; its commas remain, so high, low and
        // close stay under their headers.
        if (bars.hasOpen) AppendFloat(out, bars.open[bar]);
        for (const auto* price : {&bars.high, &bars.low, &bars.close}) {
            out += ',';
            AppendFloat(out, (*price)[bar]);
        }
        for (int column = 0; column < kEngineColumns; ++column) {
            out += ',';
            if (series.Valid(column, bar)) AppendFloat(out, series.values[column][bar]);
        }
        out += '\n';
    }
    return out;
}

std::string ResultCsv(const Bars& bars, const std::string& valueName, const std::vector<float>& result,
                      std::int64_t firstValid) {
    std::string out;
    AppendCell(out, LabelHeader(bars));
    out += ',';
    AppendCell(out, valueName);
    out += '\n';
    for (int bar = 0; bar < bars.Count(); ++bar) {
        AppendCell(out, bars.Label(bar));
        out += ',';
        // A negative firstValid empties the whole column. With firstValid 2, bars 0 and 1 are
        // empty and values begin at bar 2.
        if (firstValid >= 0 && bar >= firstValid) AppendFloat(out, result[bar]);
        out += '\n';
    }
    return out;
}

}  // namespace rarere::tool
