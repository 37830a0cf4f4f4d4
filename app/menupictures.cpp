// SPDX-License-Identifier: GPL-3.0-or-later
#include "menupictures.h"

#include <QtGlobal>
#include <cstring>

// Every grid is kSize rows of kSize keys, and every decoded image is kSize × kSize pixels.
// Changing this size means redrawing every grid, and the static_assert below rejects any grid that
// no longer fits.
static constexpr int kSize = 16;

// Ties one grid character to the colour it paints. Both lookups scan the palette in order, so a
// key listed twice would paint with its first colour.
struct PaletteEntry
{
    char key;
    QRgb rgb;
};

// The classic 16-colour palette under mnemonic keys (k black, o olive, d grey, s silver, ...)
// so the grids below can be read as pictures.
static constexpr PaletteEntry kPalette[] = {
    {'k', qRgb(0, 0, 0)},       {'m', qRgb(128, 0, 0)},     {'g', qRgb(0, 128, 0)},
    {'o', qRgb(128, 128, 0)},   {'n', qRgb(0, 0, 128)},     {'p', qRgb(128, 0, 128)},
    {'t', qRgb(0, 128, 128)},   {'d', qRgb(128, 128, 128)}, {'s', qRgb(192, 192, 192)},
    {'r', qRgb(255, 0, 0)},     {'l', qRgb(0, 255, 0)},     {'y', qRgb(255, 255, 0)},
    {'b', qRgb(0, 0, 255)},     {'f', qRgb(255, 0, 255)},   {'c', qRgb(0, 255, 255)},
    {'w', qRgb(255, 255, 255)},
};

// One row per line keeps the pictures visible in the source.
// clang-format off
static constexpr const char *kFloppyDisk[] = {
    "oooooooooooooooo",
    "okkkkkkkkkkkkkoo",
    "okkrrrrrrrrrrkko",
    "okkrrrrrrrrrrkko",
    "okkwwwwwwwwwwkko",
    "okkwkkkkkkkkwkko",
    "okkwwwwwwwwwwkko",
    "okkwkkkkkkkkwkko",
    "okkwwwwwwwwwwkko",
    "okkkkkkkkkkkkkko",
    "okkkddddddddkkko",
    "okkkdddddkkdkkko",
    "okkkdddddkkdkkko",
    "okkkdddddkkdkkko",
    "okkkddddddddkkko",
    "oooooooooooooooo",
};

static constexpr const char *kExitWalker[] = {
    "ooccccccccccccoo",
    "oocccccckkccccoo",
    "oocccccckkccccoo",
    "oocccccckcccccoo",
    "oocccckkkkccccoo",
    "ooccckckkckcccoo",
    "oocckckkccckccoo",
    "oocccckkccccccoo",
    "oocccckkkcccccoo",
    "ooyyykkykkyyyyoo",
    "ooyykkyyykkyyyoo",
    "ooyykkyyyykkyyoo",
    "ooykkyyyyykkyyoo",
    "ookkyyyyyykkyyoo",
    "ookyyyyyyykkkyoo",
    "ooyyyyyyyyyyyyoo",
};

static constexpr const char *kAddQuestion[] = {
    "ooooookkkkoooooo",
    "ooooookrrkoooooo",
    "ooookkkrrkkkoooo",
    "ooookrrrrrrkoooo",
    "ooookrrrrrrkoooo",
    "ooookkkrrkkkoooo",
    "ooooookrrkoooooo",
    "ooooookkkkoooooo",
    "ooooooookkkooooo",
    "ooooooookrkkoooo",
    "okkkkkkkkrrkkooo",
    "okrrrrrrrrrrkooo",
    "okrrrrrrrrrrkooo",
    "okkkkkkkkrrkkooo",
    "ooooooookrkkoooo",
    "ooooooookkkooooo",
};

static constexpr const char *kCalculator[] = {
    "ookkkkkkkkkkkkoo",
    "ooksssssssssskoo",
    "ookskkkkkkkkskoo",
    "ookskccckkckskoo",
    "ookskkkckkckskoo",
    "ookskccckkckskoo",
    "ookskckkkkckskoo",
    "ookskccckkckskoo",
    "ookskkkkkkkkskoo",
    "ooksssssssssskoo",
    "ooksddsddsddskoo",
    "ooksssssssssskoo",
    "ooksddsddsddskoo",
    "ooksssssssssskoo",
    "ooksddsddsrrskoo",
    "ookkkkkkkkkkkkoo",
};

static constexpr const char *kAcademicCap[] = {
    "oooooooooooooooo",
    "oooooooooooooooo",
    "oooooookkooooooo",
    "oooookkkkkkooooo",
    "oookkkkkkkkkkooo",
    "okkkkkkbbbbbbbbo",
    "oookkkkkkkkkkobo",
    "oooodkkkkkkdoobo",
    "ooookddkkddkoobo",
    "ooookkkddkkkoobo",
    "ooookkkkkkkkoobo",
    "oooookkkkkkoobbb",
    "ooooooooooooobbb",
    "ooooooooooooobbb",
    "oooooooooooooooo",
    "oooooooooooooooo",
};

static constexpr const char *kPages[] = {
    "pppppppppppppppp",
    "pppppppkkkkkkkkk",
    "pppppppkwwwwwwwk",
    "pppkkkkkkkkkkwwk",
    "pppkwwwwwwwwkwkp",
    "kkkkkkkkkwwwkwkp",
    "kwwwwwwwkwwwkwkp",
    "kwkkkkkwkwwkwkpp",
    "kwwwwwwwkwwkwkpp",
    "kwkkkkwwkwwkwkpp",
    "kwwwwwwwkwwkkppp",
    "kwkkkkkwkwkwkppp",
    "kwwwwwwwkwkwkppp",
    "kwkkkwwwkwkkpppp",
    "kwwwwwwwkwkkpppp",
    "pkkkkkkkkkkkpppp",
};

static constexpr const char *kYinYang[] = {
    "oooooooooooooooo",
    "ooookkkkkkkkoooo",
    "oookkwwwwwwkkooo",
    "ookwwwwkkwwwkkoo",
    "okkwwwwkkwwwkkko",
    "okwwwwwwwwwwkkko",
    "okwwwwwwwwwkkkko",
    "okwwwwwwwwkkkkko",
    "okwwwwkkkkkkkkko",
    "okwwwkkkkkkkkkko",
    "okwwkkkkkkkkkkko",
    "okkwkkkwwkkkkkko",
    "ookwkkkwwkkkkkoo",
    "oookkkkkkkkkkooo",
    "ooookkkkkkkkoooo",
    "oooooooooooooooo",
};
static constexpr const char *kStopwatch[] = {
    "oooooookkkoooooo",
    "oooooookrkoooooo",
    "ooookkkkkkkkoooo",
    "oookksswwsskkooo",
    "ookswwwwkwwwskoo",
    "okswwwwwkwwwwsko",
    "okwwwwwwkwwwwwko",
    "okwwwwwwkwwwwwko",
    "okwwwwwwkkkkwwko",
    "okwwwwwwwwwwwwko",
    "okswwwwwwwwwwsko",
    "ookswwwwwwwwskoo",
    "oookksswwsskkooo",
    "ooookkkkkkkkoooo",
    "oooooooooooooooo",
    "oooooooooooooooo",
};
// clang-format on

static constexpr bool isPaletteKey(char key)
{
    // A plain constexpr loop, so that the static_assert can run it while compiling.
    for (const PaletteEntry &entry : kPalette) {
        if (entry.key == key)
            return true;
    }
    return false;
}

// True only when every row holds exactly kSize characters and each one is a palette key. The scan
// stops at the first unknown key. Otherwise it runs to the row's NUL, so "ooo" gives length 3 and
// fails, and a 17-key row fails the length check too.
static constexpr bool isGrid(const char *const (&rows)[kSize])
{
    for (const char *row : rows) {
        int length = 0;
        for (; row[length] != '\0'; ++length) {
            if (!isPaletteKey(row[length]))
                return false;
        }
        if (length != kSize)
            return false;
    }
    return true;
}

// A mistyped key would still draw, in some colour of the palette, and nobody would notice: the
// grids are checked while compiling instead.
static_assert(isGrid(kFloppyDisk) && isGrid(kExitWalker) && isGrid(kAddQuestion) &&
              isGrid(kCalculator) && isGrid(kAcademicCap) && isGrid(kPages) && isGrid(kYinYang) &&
              isGrid(kStopwatch));

// Runs once per pixel at run time. The assert stops only builds that keep Q_ASSERT_X. Elsewhere an
// unknown key would paint black, though the static_assert keeps the present grids from reaching
// that.
static QRgb paletteColour(char key)
{
    for (const PaletteEntry &entry : kPalette) {
        if (entry.key == key)
            return entry.rgb;
    }
    Q_ASSERT_X(false, "paletteColour", "grid uses a key missing from the palette");
    return qRgb(0, 0, 0);
}

// Taking the grid by array reference turns a wrong row count into a compile error.
static QImage decode(const char *const (&rows)[kSize])
{
    // RGB32 carries no alpha, so the grid image is opaque, as the header promises. Only
    // menuPicture adds transparency.
    QImage image(kSize, kSize, QImage::Format_RGB32);
    for (int y = 0; y < kSize; ++y) {
        // Repeats the compile-time length check in builds that keep Q_ASSERT, since rows[y][x]
        // would read past the end of a short row.
        Q_ASSERT(std::strlen(rows[y]) == kSize);
        for (int x = 0; x < kSize; ++x)
            image.setPixel(x, y, paletteColour(rows[y][x]));
    }
    return image;
}

// Decodes anew on each call rather than caching. Each enumerator has its own case with a return,
// so control leaves inside the switch for any listed picture.
QImage menuPictureGrid(MenuPicture picture)
{
    switch (picture) {
    case MenuPicture::FloppyDisk:
        return decode(kFloppyDisk);
    case MenuPicture::ExitWalker:
        return decode(kExitWalker);
    case MenuPicture::AddQuestion:
        return decode(kAddQuestion);
    case MenuPicture::Calculator:
        return decode(kCalculator);
    case MenuPicture::AcademicCap:
        return decode(kAcademicCap);
    case MenuPicture::Pages:
        return decode(kPages);
    case MenuPicture::YinYang:
        return decode(kYinYang);
    case MenuPicture::Stopwatch:
        return decode(kStopwatch);
    }
    // Reached only by a MenuPicture holding no listed enumerator, for instance one cast from an
    // out-of-range int. No grid answers it.
    Q_UNREACHABLE();
}

QPixmap menuPicture(MenuPicture picture)
{
    const QImage grid = menuPictureGrid(picture);
    // The ARGB32 copy can carry alpha, and the comparisons below read the untouched grid rather
    // than this copy as it changes.
    QImage image = grid.convertToFormat(QImage::Format_ARGB32);
    // The lower-left pixel names the background, which differs between pictures: 'o' for
    // kFloppyDisk, 'p' for kPages. Every pixel of that colour anywhere in the picture turns
    // transparent, not only the area joined to that corner.
    const QRgb background = grid.pixel(0, kSize - 1);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (grid.pixel(x, y) == background)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
    // The pixmap's alpha comes from the ARGB32 image; the opaque grid from menuPictureGrid is left
    // unchanged.
    return QPixmap::fromImage(image);
}
