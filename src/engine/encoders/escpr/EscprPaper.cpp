// The paper table: every paper size number the library accepts with its
// standard and borderless printable areas, in 1/360 inch.
#include "engine/encoders/escpr/EscprInternal.h"

#include <array>

namespace tw::escpr {

namespace {

// Raw input for one paper: makeTable runs each row through makePaper, and findPaper searches the
// finished entries by number. A new paper needs a row here, a larger array length, and a case in
// makePaper if it departs from the rule.
struct PaperSize {
    uint32_t size;
    int32_t width, height;
};

// The numbers jump from 43 to 61 and from 70 to 99, so a row's index is not its paper number.
constexpr std::array<PaperSize, 55> kSizes = {{
    {0, 2976, 4209},  {1, 3060, 3960},  {2, 3060, 5040},  {3, 2098, 2976},  {4, 1488, 2098},  {5, 2580, 3643},  {6, 2610, 3780},
    {7, 1980, 3060},  {8, 2976, 8419},  {9, 1610, 2330},  {10, 1440, 2160}, {11, 1800, 2880}, {12, 2880, 3600}, {13, 1417, 2125},
    {14, 3061, 4790}, {15, 1260, 1800}, {16, 1417, 2098}, {17, 2835, 2098}, {18, 3420, 1485}, {19, 2296, 1616}, {20, 3118, 1559},
    {21, 3118, 1871}, {22, 1701, 3685}, {23, 1276, 3161}, {24, 1701, 2494}, {25, 1616, 2296}, {26, 1389, 2098}, {27, 1488, 3331},
    {28, 1800, 2522}, {29, 1485, 3420}, {30, 1616, 2296}, {31, 1559, 3118}, {32, 1871, 3118}, {33, 1261, 779},  {34, 1261, 709},
    {35, 765, 1219},  {36, 780, 1290},  {37, 1800, 2607}, {38, 2976, 4294}, {39, 1800, 1260}, {40, 1800, 2521}, {41, 2976, 2101},
    {42, 2976, 4203}, {43, 1440, 2560}, {61, 4663, 6846}, {62, 4209, 5953}, {63, 3643, 5159}, {64, 3960, 6120}, {65, 3960, 5040},
    {66, 5159, 7285}, {67, 5953, 8419}, {68, 6120, 7920}, {69, 3600, 4320}, {70, 4320, 4320}, {99, 0, 0},
}};

// The rule: standard area = paper less 84 each way; borderless = paper plus
// 72 wide and 112 high, offsets -36 left and -42 top. Then the exceptions.
Paper makePaper(const PaperSize &p)
{
    // Under the general rule a 0 by 0 paper would get a printable area of -84 by -84.
    if (p.size == 99)
        return Paper{99, 0, 0, 0, 0, 0, 0, 0, 0};
    // Number 0 (2976 x 4209) becomes 2892 x 4125 standard and 3048 x 4321 borderless.
    Paper r{p.size, p.width, p.height, p.width - 84, p.height - 84, -36, -42, p.width + 72, p.height + 112};
    switch (p.size) {
    case 16:
        // The rule would give 2098 - 84 = 2014 here.
        r.printableHeight = 2013;
        break;
    case 22:
        r.printableHeight = 3247;
        break;
    case 23:
        r.printableHeight = 2822;
        break;
    case 28:
        r.printableHeight = 2436;
        break;
    case 62:
        r.printableHeight = 5868;
        break;
    case 61:
        r.printableWidth = 4578;
        r.printableHeight = 6761;
        break;
    default:
        break;
    }
    // Left and width change together to keep the overhang even: 48 on each side makes 96, so
    // number 61 is 4663 + 96 = 4759 wide. Top and height keep the rule.
    if (p.size == 61 || p.size == 62 || p.size == 66 || p.size == 67 || p.size == 68) {
        r.borderlessLeft = -48;
        r.borderlessWidth = p.width + 96;
    }
    return r;
}

std::array<Paper, kSizes.size()> makeTable()
{
    std::array<Paper, kSizes.size()> table{};
    for (std::size_t i = 0; i < kSizes.size(); ++i)
        table[i] = makePaper(kSizes[i]);
    return table;
}

} // namespace

const Paper *findPaper(uint32_t size)
{
    // Built on the first call and constant afterwards, so the returned pointers stay valid for the
    // rest of the program.
    static const auto table = makeTable();
    for (const Paper &p : table)
        if (p.size == size)
            return &p;
    return nullptr;
}

} // namespace tw::escpr
