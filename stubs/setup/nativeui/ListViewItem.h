#pragma once
// One item of a list view: a ListView row and the index of its image.
#include <cstdint>
#include <string>

struct ListViewItem {
    std::wstring Property;
    std::wstring Value;
    std::wstring Text;
    // The Binary_ column: the name of the item's image, or empty.
    std::wstring Binary;
    // Filled by the list view once the image is loaded; -1 until then.
    int32_t ImageIndex = -1;
};
