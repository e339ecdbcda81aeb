#include "tests/support/pe_resources.h"

#include <cstdint>

namespace pe {
namespace {

constexpr unsigned DialogType = 5;  // RT_DIALOG
constexpr std::uint32_t Subdirectory = 0x80000000u;
constexpr std::uint32_t DsSetFont = 0x40;  // DS_SETFONT: the template names a font

// Reads and writes little-endian numbers of the image; every offset is checked first.
struct Image {
    Bytes& Data;

    bool Has(std::size_t at, std::size_t count) const {
        return at <= Data.size() && count <= Data.size() - at;
    }
    std::uint32_t Get(std::size_t at, int size) const {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | Data[at + i];
        return value;
    }
    void Put(std::size_t at, int size, std::uint32_t value) {
        for (int i = 0; i < size; ++i) Data[at + i] = static_cast<std::uint8_t>(value >> 8 * i);
    }
};

struct Resources {
    std::size_t Root = 0;  // file offset of the root directory
    std::uint32_t RootRva = 0;
    std::size_t Sections = 0, SectionCount = 0;
};

bool FindResources(const Image& image, Resources& found) {
    if (!image.Has(0, 0x40)) return false;
    const std::size_t nt = image.Get(0x3c, 4);
    if (!image.Has(nt, 24) || image.Get(nt, 4) != 0x4550) return false;  // "PE\0\0"
    found.SectionCount = image.Get(nt + 6, 2);
    const std::size_t optional = nt + 24;
    found.Sections = optional + image.Get(nt + 20, 2);
    if (!image.Has(optional, 2)) return false;
    const std::uint32_t magic = image.Get(optional, 2);
    const std::size_t directories = optional + (magic == 0x20b ? 112 : 96);
    if (!image.Has(directories, 3 * 8)) return false;
    found.RootRva = image.Get(directories + 2 * 8, 4);  // entry 2: the resources
    return found.RootRva != 0;
}

// The file offset of an address of the loaded image, or 0 when no section holds it.
std::size_t OffsetOf(const Image& image, const Resources& res, std::uint32_t rva) {
    for (std::size_t i = 0; i < res.SectionCount; ++i) {
        const std::size_t header = res.Sections + 40 * i;
        if (!image.Has(header, 40)) return 0;
        const std::uint32_t size = image.Get(header + 16, 4), start = image.Get(header + 12, 4);
        if (rva >= start && rva - start < size) return image.Get(header + 20, 4) + (rva - start);
    }
    return 0;
}

// The entry for a number in the directory at dir (an offset from the root), or 0.
std::size_t EntryOf(const Image& image, const Resources& res, std::size_t dir, unsigned id) {
    const std::size_t at = res.Root + dir;
    if (!image.Has(at, 16)) return 0;
    const std::size_t named = image.Get(at + 12, 2), numbered = image.Get(at + 14, 2);
    for (std::size_t i = named; i < named + numbered; ++i) {
        const std::size_t entry = at + 16 + 8 * i;
        if (!image.Has(entry, 8)) return 0;
        if (image.Get(entry, 4) == id) return entry;
    }
    return 0;
}

// The file offset and size of the first language of the resource, or false.
bool DataOf(const Image& image, const Resources& res, unsigned type, unsigned id, std::size_t& at,
            std::size_t& size) {
    std::size_t entry = EntryOf(image, res, 0, type);
    if (entry == 0 || !(image.Get(entry + 4, 4) & Subdirectory)) return false;
    entry = EntryOf(image, res, image.Get(entry + 4, 4) & ~Subdirectory, id);
    if (entry == 0 || !(image.Get(entry + 4, 4) & Subdirectory)) return false;
    const std::size_t languages = res.Root + (image.Get(entry + 4, 4) & ~Subdirectory);
    if (!image.Has(languages, 16 + 8) || image.Get(languages + 14, 2) == 0) return false;
    const std::size_t leaf = res.Root + image.Get(languages + 16 + 4, 4);
    if (!image.Has(leaf, 8)) return false;
    at = OffsetOf(image, res, image.Get(leaf, 4));
    size = image.Get(leaf + 4, 4);
    return at != 0 && image.Has(at, size);
}

bool Open(const Image& image, Resources& res) {
    if (!FindResources(image, res)) return false;
    res.Root = OffsetOf(image, res, res.RootRva);
    return res.Root != 0;
}

// Steps over a number or a name of a dialog template (a menu, a class, a title).
bool SkipNameOrNumber(const Image& image, std::size_t end, std::size_t& at) {
    if (at + 2 > end) return false;
    const std::uint32_t first = image.Get(at, 2);
    if (first == 0xffff) {
        at += 4;
        return at <= end;
    }
    for (; at + 2 <= end; at += 2)
        if (image.Get(at, 2) == 0) {
            at += 2;
            return true;
        }
    return false;
}

}  // namespace

unsigned Machine(const Bytes& bytes) {
    auto get = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
        return value;
    };
    if (bytes.size() < 0x40 || get(0, 2) != 0x5a4d) return 0;  // "MZ"
    const std::size_t nt = get(0x3c, 4);
    if (nt > bytes.size() || bytes.size() - nt < 6 || get(nt, 4) != 0x4550) return 0;  // "PE\0\0"
    return get(nt + 4, 2);
}

bool RenumberResource(Bytes& bytes, unsigned type, unsigned id, unsigned newId) {
    Image image{bytes};
    Resources res;
    if (!Open(image, res)) return false;
    const std::size_t typeEntry = EntryOf(image, res, 0, type);
    if (typeEntry == 0 || !(image.Get(typeEntry + 4, 4) & Subdirectory)) return false;
    const std::size_t dir = res.Root + (image.Get(typeEntry + 4, 4) & ~Subdirectory);
    const std::size_t entry = EntryOf(image, res, dir - res.Root, id);
    if (entry == 0) return false;
    const std::size_t first = dir + 16 + 8 * image.Get(dir + 12, 2);
    const std::size_t last = first + 8 * (image.Get(dir + 14, 2) - 1);
    if (entry > first && image.Get(entry - 8, 4) >= newId) return false;
    if (entry < last && image.Get(entry + 8, 4) <= newId) return false;
    image.Put(entry, 4, newId);
    return true;
}

bool RenumberDialogControl(Bytes& bytes, unsigned dialogId, unsigned controlId, unsigned newId) {
    Image image{bytes};
    Resources res;
    std::size_t start = 0, size = 0;
    if (!Open(image, res) || !DataOf(image, res, DialogType, dialogId, start, size)) return false;
    const std::size_t end = start + size;
    if (size < 18 || image.Get(start, 4) == 0xffff0001u) return false;  // a DIALOGEX
    const std::uint32_t style = image.Get(start, 4);
    const std::size_t controls = image.Get(start + 8, 2);
    std::size_t at = start + 18;
    for (int i = 0; i < 3; ++i)  // the menu, the class and the title
        if (!SkipNameOrNumber(image, end, at)) return false;
    if (style & DsSetFont) {
        at += 2;  // the point size, then the face's name
        if (!SkipNameOrNumber(image, end, at)) return false;
    }
    for (std::size_t n = 0; n < controls; ++n) {
        at = start + ((at - start + 3) & ~std::size_t{3});  // each control starts on a DWORD
        if (at + 18 > end) return false;
        const std::size_t id = at + 16;
        if (image.Get(id, 2) == controlId) {
            image.Put(id, 2, newId);
            return true;
        }
        at += 18;
        if (!SkipNameOrNumber(image, end, at) || !SkipNameOrNumber(image, end, at)) return false;
        if (at + 2 > end) return false;
        const std::size_t extra = image.Get(at, 2);
        at += extra != 0 ? extra : 2;  // creation data, its size word included
    }
    return false;
}

}  // namespace pe
