// The refusal rules that README.md's exports table and the guide
// (packaging/README.txt.in) give each export, made from the export table's
// argument rows: each document must state every test, in the order the
// module runs them, so that a changed row or a reworded rule shows here.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/argument_checks.h"

namespace rarere {
namespace {

// How one document words the tests.
struct DocWords {
    const char* absent;       // after the roles of arguments not given
    const char* extra[4];     // an argument not taken, by its number
    const char* below;        // between a role and its least count
    const char* firstBeyond;  // the first result index beyond 32 bits
};

constexpr DocWords kReadmeWords{
    "absent", {"", "", "a second argument", "a third argument"}, " < ", "a first index beyond 2^31 − 1"};
constexpr DocWords kGuideWords{"missing",
                               {"", "", "a second argument given", "a third argument given"},
                               " below ",
                               "a first bar beyond 2147483647"};

const char* KindWords(const ArgumentRow& row) {
    return row.kind == ArgumentKind::kNumber ? "a series" : "a number";
}

// The tests of `which` as a list: "S or N absent, S a number, ...". Roles
// not given in a row share one item, and so does a role's kind right after
// its own absence ("N absent or a series"). `is` joins a role to what it is
// (" " in a list of refusals, " is " after "0 when").
std::string Rules(int which, const DocWords& words, const char* is) {
    const ExportArguments& a = kExportArguments[which];
    const ArgumentSteps& s = kArgumentSteps[which];
    std::vector<std::string> items;
    for (int k = 0; k < s.count; ++k) {
        const ArgumentStep& step = s.step[k];
        const ArgumentRow& row = a.row[step.row];
        switch (step.test) {
        case ArgumentTest::kGiven: {
            std::string roles = row.role;
            for (; k + 1 < s.count && s.step[k + 1].test == ArgumentTest::kGiven; ++k)
                roles += std::string(" or ") + a.row[s.step[k + 1].row].role;
            std::string item = roles + is + words.absent;
            const bool single = roles == row.role;
            if (single && k + 1 < s.count && s.step[k + 1].test == ArgumentTest::kKind &&
                s.step[k + 1].row == step.row) {
                item += std::string(" or ") + KindWords(row);
                ++k;
            }
            items.push_back(item);
            break;
        }
        case ArgumentTest::kKind:
            items.push_back(row.role + std::string(is) + KindWords(row));
            break;
        case ArgumentTest::kNotGiven:
            items.push_back(words.extra[row.argument]);
            break;
        case ArgumentTest::kLeastCount:
            items.push_back(row.role + std::string(words.below) + std::to_string(row.least));
            break;
        case ArgumentTest::kFirstFits:
            items.push_back(words.firstBeyond);
            break;
        }
    }
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

bool WritesResult(int which) {
    return kExportTable[which].kind == ExportKind::kCloseAverage ||
           kExportTable[which].kind == ExportKind::kForecast;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The last cell of the exports table's row of `name` ("| `NAME(...` |").
std::string ReadmeCell(const std::vector<std::string>& lines, const std::string& name) {
    const std::string start = "| `" + name + "(";
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0) {
            const std::size_t end = line.rfind(" |");
            const std::size_t begin = line.rfind(" | ", end - 1);
            return line.substr(begin + 3, end - begin - 3);
        }
    return "(no row for " + name + ")";
}

// The guide's paragraph on `name` (from the line "NAME(...", up to a blank
// line) on one line, with asides in parentheses left out.
std::string GuideParagraph(const std::vector<std::string>& lines, const std::string& name) {
    std::string text;
    bool inside = false;
    for (const std::string& line : lines) {
        if (!inside && line.rfind(name + "(", 0) != 0) continue;
        if (inside && line.find_first_not_of(' ') == std::string::npos) break;
        inside = true;
        text += " " + line;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An aside: " (" up to ")" with a space inside; "(-1)" is no aside.
        const std::size_t close = text.find(')', i);
        if (text.compare(i, 2, " (") == 0 && close != std::string::npos &&
            text.substr(i + 2, close - i - 2).find(' ') != std::string::npos) {
            i = close;
            continue;
        }
        if (text[i] != ' ' || out.empty() || out.back() != ' ') out += text[i];
    }
    return out;
}

TEST(ExportsDocs, ReadmeTableStatesEachExportsTestsInOrder) {
    const std::vector<std::string> lines = Lines(RARERE_SOURCE_DIR "/README.md");
    for (int which = 0; which < kFirstAccessor; ++which) {
        const std::string name = kExportTable[which].name;
        const std::string rules = Rules(which, kReadmeWords, " ");
        const std::string want = kArgumentSteps[which].count == 0 ? "—"
                                 : WritesResult(which)
                                     ? rules
                                     : "never; 0 when " + Rules(which, kReadmeWords, " is ");
        EXPECT_EQ(ReadmeCell(lines, name), want) << name;
    }
}

TEST(ExportsDocs, GuideStatesEachExportsTestsInOrder) {
    const std::vector<std::string> lines = Lines(RARERE_SOURCE_DIR "/packaging/README.txt.in");
    for (int which = 0; which < kFirstAccessor; ++which) {
        if (kArgumentSteps[which].count == 0) continue;
        const std::string name = kExportTable[which].name;
        const std::string want = WritesResult(which) ? "Refused (-1): " + Rules(which, kGuideWords, " ") + "."
                                                     : "0 when " + Rules(which, kGuideWords, " is ") + ".";
        const std::string paragraph = GuideParagraph(lines, name);
        EXPECT_NE(paragraph.find(want), std::string::npos)
            << name << ": no \"" << want << "\" in" << paragraph;
    }
}

}  // namespace
}  // namespace rarere
