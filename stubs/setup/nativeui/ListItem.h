#pragma once
// One item of a list box, check list or combo box.
#include <string>

struct ListItem {
    std::wstring Property;
    std::wstring Value;
    std::wstring Text;
};
