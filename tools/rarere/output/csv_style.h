// The convention of the CSV files the tool writes. Comma and decimal point
// by default, whatever the input used, so that scripts read every output
// alike; `semicolon` is what German, French and other Excel versions open
// as columns: ';' between cells and a decimal comma.
#pragma once

#include <string>

namespace rarere::tool {

struct CsvStyle {
    char delimiter = ',';
    char decimal = '.';
};

// "comma" or "semicolon"; false for anything else.
inline bool CsvStyleNamed(const std::string& name, CsvStyle& style) {
    if (name == "comma")
        style = CsvStyle{};
    else if (name == "semicolon")
        style = CsvStyle{';', ','};
    else
        return false;
    return true;
}

}  // namespace rarere::tool
