// What rarere writes equals what the module's exports give, to the bit:
// the tool is run on the sample, and its CSV is read back next to the same
// calls made here directly.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host/exports.h"
#include "engine/store.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// Splits at each comma and knows no quotes, which is enough for cells that hold plain dates and
// numbers. A file that cannot be opened gives an empty table, so callers check the size before
// they index.
Table ReadCsv(const std::string& path) {
    std::ifstream in(path);
    Table table;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream cellStream(line);
        for (std::string cell; std::getline(cellStream, cell, ',');) cells.push_back(cell);
        // getline gives no cell after a trailing comma: "a,b," would yield two cells instead of
        // three. Without the added one, a row whose last value is empty would be a column short.
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        table.push_back(cells);
    }
    return table;
}

// Comparing bits tells -0 from 0 and lets a NaN equal itself, neither of which == on floats does.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A written cell read back as a float: the bits must be the module's.
std::uint32_t CellBits(const std::string& cell) {
    // from_chars leaves the value alone when it fails, so a bad cell goes on as NaN. The check of
    // the end pointer also refuses a number followed by other text.
    float value = std::numeric_limits<float>::quiet_NaN();
    auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    EXPECT_TRUE(ec == std::errc() && end == cell.data() + cell.size()) << "not a number: " << cell;
    return Bits(value);
}

// The sample parsed here on its own, oldest first as it is stored.
struct Sample {
    // The vectors and bars run in parallel, one entry per data row. The open is kept for comparing
    // the CSV but is not put into the bar records.
    std::vector<std::string> dates;
    std::vector<float> open, high, low, close;
    std::vector<rarere::BarRecord> bars;
};

Sample ReadSample() {
    Table table = ReadCsv(RARERE_SAMPLE_CSV);
    Sample s;
    EXPECT_EQ(table.at(0).at(0), "date");
    for (std::size_t row = 1; row < table.size(); ++row) {
        // Reads one of the columns 1 to 4 of the current row; a cell that does not parse leaves v
        // at 0.
        auto number = [&](int column) {
            float v = 0;
            const std::string& cell = table[row][column];
            std::from_chars(cell.data(), cell.data() + cell.size(), v);
            return v;
        };
        s.dates.push_back(table[row][0]);
        s.open.push_back(number(1));
        s.high.push_back(number(2));
        s.low.push_back(number(3));
        s.close.push_back(number(4));
        rarere::BarRecord bar{};
        bar.high = s.high.back();
        bar.low = s.low.back();
        bar.close = s.close.back();
        s.bars.push_back(bar);
    }
    return s;
}

// Runs the tool through the shell and returns the path of its CSV. The old file is removed first,
// so that a run that writes nothing cannot pass on the output of an earlier one. Give each test
// its own outName, or they would share a file.
std::string RunTool(const std::string& arguments, const std::string& outName) {
    const std::string out = ::testing::TempDir() + "rarere-" + outName + ".csv";
    std::remove(out.c_str());
    const std::string command =
        std::string("\"") + RARERE_TOOL + "\" " + arguments + " -o \"" + out + "\" >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
}

// The record borrows the bars of s and the result buffer, so both must outlive the calls made with
// it. The start of -1 is a default that ToolCall overwrites from its case.
rarere::CallRecord Record(const Sample& s, float* result) {
    rarere::CallRecord record{};
    record.barCount = static_cast<std::int32_t>(s.bars.size());
    record.bars = s.bars.data();
    record.arg1Start = -1;
    record.result = result;
    return record;
}

TEST(ToolEngine, CsvCarriesTheExportsBits) {
    const Sample s = ReadSample();
    const Table csv = ReadCsv(RunTool(std::string("engine \"") + RARERE_SAMPLE_CSV + "\"", "engine"));
    ASSERT_EQ(csv.size(), s.bars.size() + 1);
    const std::vector<std::string> header = {"date", "open", "high", "low", "close", "HS", "LS",  "HHS",
                                             "LLS",  "US",   "DS",   "S1",  "P0",    "P1", "UPP", "UDD"};
    ASSERT_EQ(csv[0], header);

    std::vector<float> ignored(s.bars.size());
    rarere::CallRecord record = Record(s, ignored.data());
    // Has to run before the accessors below, which take their values from what it computed. Its
    // own result buffer is not compared.
    ASSERT_EQ(FORZQ2(&record), -1);
    using Accessor = std::int32_t (*)(const rarere::CallRecord*);
    // In the order of the header from column 5 on: k = 0 is HS in column 5, k = 10 is UDD in
    // column 15. A change to one list must be made in the other.
    const Accessor accessors[] = {ZQ_HS, ZQ_LS, ZQ_HHS, ZQ_LLS, ZQ_US, ZQ_DS,
                                  ZQ_S1, ZQ_P0, ZQ_P1,  ZQ_UPP, ZQ_UDD};
    for (int k = 0; k < 11; ++k) {
        std::vector<float> values(s.bars.size());
        record.result = values.data();
        // The return value is the index of the first bar with a value; the tool must leave the
        // cells before it empty. Requiring at least 1 makes sure that the empty case is met too.
        const std::int32_t firstValid = accessors[k](&record);
        ASSERT_GE(firstValid, 1);
        for (std::size_t bar = 0; bar < s.bars.size(); ++bar) {
            const std::string& cell = csv[bar + 1].at(5 + k);
            if (static_cast<std::int32_t>(bar) < firstValid)
                EXPECT_EQ(cell, "") << header[5 + k] << " at bar " << bar;
            else
                EXPECT_EQ(CellBits(cell), Bits(values[bar]))
                    << header[5 + k] << " at bar " << bar << ": " << cell;
        }
    }
    // The input columns must come through unchanged: dates as text, prices to the bit.
    for (std::size_t bar = 0; bar < s.bars.size(); ++bar) {
        const auto& row = csv[bar + 1];
        EXPECT_EQ(row[0], s.dates[bar]);
        EXPECT_EQ(CellBits(row[1]), Bits(s.open[bar]));
        EXPECT_EQ(CellBits(row[2]), Bits(s.high[bar]));
        EXPECT_EQ(CellBits(row[3]), Bits(s.low[bar]));
        EXPECT_EQ(CellBits(row[4]), Bits(s.close[bar]));
    }
}

// One `rarere call` and the same call made directly.
struct CallCase {
    const char* arguments;  // after "call"; the sample follows
    std::int32_t (*function)(const rarere::CallRecord*);
    // Null leaves the record's pointer null; a number is spread over a whole series.
    const char* arg1;  // "close", a number, or null
    std::int32_t arg1Start;
    const char* arg2;
    bool accessor;  // FORZQ2 runs first
    // When false, the return value is not a first bar and every result cell must be empty.
    bool writesResult;
};

// googletest finds this by argument-dependent lookup and prints the call instead of the raw bytes
// of the struct.
void PrintTo(const CallCase& c, std::ostream* os) { *os << "call " << c.arguments; }

class ToolCall : public ::testing::TestWithParam<CallCase> {};

TEST_P(ToolCall, CsvMatchesTheDirectCall) {
    const CallCase& c = GetParam();
    const Sample s = ReadSample();
    // The name of a parameterized test holds a slash, which would point the output file into
    // another directory.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    const Table csv =
        ReadCsv(RunTool(std::string("call ") + c.arguments + " \"" + RARERE_SAMPLE_CSV + "\"", name));
    ASSERT_EQ(csv.size(), s.bars.size() + 1);

    // Turns a case's argument into a series: "close" copies the closes, a number such as "20"
    // fills an array one longer than the bars, and null gives an empty vector that the record does
    // not point to.
    auto argument = [&](const char* text) {
        std::vector<float> data;
        if (text == nullptr) return data;
        if (std::string(text) == "close") return s.close;
        data.assign(s.bars.size() + 1, std::strtof(text, nullptr));
        return data;
    };
    std::vector<float> arg1 = argument(c.arg1), arg2 = argument(c.arg2);
    // Filled with NaN so that a bar the function leaves unwritten does not look like a plausible
    // number.
    std::vector<float> result(s.bars.size(), std::numeric_limits<float>::quiet_NaN());
    rarere::CallRecord record = Record(s, result.data());
    record.arg1 = c.arg1 ? arg1.data() : nullptr;
    record.arg2 = c.arg2 ? arg2.data() : nullptr;
    record.arg1Start = c.arg1Start;
    // The tool starts with an empty store; so does this call.
    rarere::ResetStore(rarere::ModuleStore());
    if (c.accessor) FORZQ2(&record);
    const std::int32_t returned = c.function(&record);
    // With -1 the loop below expects each cell to be empty.
    const std::int64_t firstValid = c.writesResult ? returned : -1;
    for (std::size_t bar = 0; bar < s.bars.size(); ++bar) {
        const std::string& cell = csv[bar + 1].at(1);
        if (firstValid < 0 || static_cast<std::int64_t>(bar) < firstValid)
            EXPECT_EQ(cell, "") << "bar " << bar;
        else
            EXPECT_EQ(CellBits(cell), Bits(result[bar])) << "bar " << bar << ": " << cell;
    }
}

// The lower-case and the decorated name must reach the same export as the plain one. ZQ_UDD with
// --no-engine pairs with accessor = false, so both sides read the empty store.
INSTANTIATE_TEST_SUITE_P(
    Exports, ToolCall,
    ::testing::Values(
        CallCase{"MYMACLOSE --arg1 20", MYMACLOSE, "20", -1, nullptr, false, true},
        CallCase{"mymavar --arg1 close --arg1-start 7 --arg2 5", MYMAVAR, "close", 7, "5", false, true},
        CallCase{"FORCAST --arg1 close --arg2 14", FORCAST, "close", 0, "14", false, true},
        CallCase{"FORCAST --arg1 3.5 --arg2 4", FORCAST, "3.5", -1, "4", false, true},
        CallCase{"FORCAST --arg1 close --arg2 1", FORCAST, "close", 0, "1", false, true},
        CallCase{"_ZQ_UPP@4", ZQ_UPP, nullptr, -1, nullptr, true, true},
        CallCase{"ZQ_UDD --no-engine", ZQ_UDD, nullptr, -1, nullptr, false, true},
        CallCase{"MYMACLOSE_CALC_PREV --arg1 9", MYMACLOSE_CALC_PREV, "9", -1, nullptr, false, false}),
    [](const ::testing::TestParamInfo<CallCase>& param) {
        // googletest takes only letters, digits and underscores here: "FORCAST --arg1 3.5 --arg2
        // 4" becomes FORCASTarg135arg24. Names must stay unique, so two cases may not differ in
        // punctuation alone.
        std::string name;
        for (const char* c = param.param.arguments; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

}  // namespace
