// The compress side: PackFile and the encoder.
#include <cstring>

#include "block_io.h"
#include "codec.h"
#include "file_call.h"
#include "fileutil.h"
#include "match_tree.h"

namespace {

// The encoder's text (the ring and its mirror) and its trees: one set per thread, so that
// calls on different threads never meet. Each call resets them.
struct EncoderState {
    std::uint8_t Text[TextSize];
    MatchTree Tree{Text};
};
thread_local EncoderState State;

// A flag byte and up to eight items of one or two bytes.
struct Group {
    std::uint8_t Bytes[1 + 2 * ItemsPerGroup];
    unsigned Length = 1;
    unsigned Mask = 1;

    void Start() {
        Bytes[0] = 0;
        Length = 1;
        Mask = 1;
    }
    ErrorCode PutTo(OutputBlocks& out) const {
        for (unsigned i = 0; i < Length; ++i)
            if (ErrorCode error = out.Put(Bytes[i])) return error;
        return 0;
    }
};

// Stores a source byte at ring position s, and in the mirror when s is one of the positions
// the mirror repeats.
FORCE_INLINE void StoreByte(std::uint8_t* text, unsigned s, int c) {
    text[s] = static_cast<std::uint8_t>(c);
    if (s < MaxMatch - 1) text[RingSize + s] = static_cast<std::uint8_t>(c);
}

bool WriteHeader(FileHandle handle, const char* name, ErrorCode* error, StreamMeter* meter) {
    // The bytes of the name field after the name's zero byte carry no meaning; they are zero,
    // so that packing the same file twice gives the same bytes.
    std::uint8_t header[HeaderSize] = {};
    std::memcpy(header, Magic, MagicSize);
    std::memcpy(header + MagicSize, name, std::strlen(name));
    int written = FileWrite(handle, header, HeaderSize);
    CountOut(meter, written);
    if (written == static_cast<int>(HeaderSize)) return true;
    // A header that the disk took only in part is a full disk, as in the body.
    *error = written < 0 ? LastError : ShortWriteError;
    return false;
}

}  // namespace

const MatchTree& EncoderTree() { return State.Tree; }

ErrorCode EncodeStream(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                       StreamMeter* meter) {
    InputBlocks in(source, workBlock, meter);
    OutputBlocks out(destination, workBlock + BlockSize, meter);
    EncoderState& state = State;  // the thread's, looked up once
    std::uint8_t* const text = state.Text;
    MatchTree& tree = state.Tree;
    std::memset(text, RingFill, TextSize);
    tree.Clear();

    unsigned r = RingStart, s = 0;
    unsigned lookAhead = 0;
    for (int c; lookAhead < MaxMatch && (c = in.Fetch()) >= 0; ++lookAhead)
        text[r + lookAhead] = static_cast<std::uint8_t>(c);
    if (lookAhead == 0) return in.EndCode();  // the header alone, or the first read failed

    // The strings that end in the first source bytes: their matches serve the first items.
    for (unsigned i = 1; i <= MaxMatch; ++i) tree.InsertString(r - i);
    tree.AddString(r);

    Group group;
    group.Start();
    do {
        unsigned length = tree.MatchLength();
        if (length > lookAhead) length = lookAhead;
        if (length < MinMatch) {
            length = 1;
            group.Bytes[0] |= static_cast<std::uint8_t>(group.Mask);
            group.Bytes[group.Length++] = text[r];
        } else {
            unsigned position = tree.MatchPosition();
            group.Bytes[group.Length++] = static_cast<std::uint8_t>(position);
            group.Bytes[group.Length++] =
                static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (length - MinMatch));
        }
        group.Mask = (group.Mask << 1) & 0xFF;
        if (group.Mask == 0) {
            if (ErrorCode error = group.PutTo(out)) return error;
            group.Start();
        }

        // Move on by the coded length: each new byte replaces the oldest string. Only the
        // last string's match is looked at; the others are only put in their trees.
        unsigned moved = 0;
        while (moved < length) {
            int c = in.Fetch();
            if (c < 0) break;
            // Two strings at once where the order can't matter: they go into different trees,
            // and the second string's removal is in neither of them (it could be in the first
            // string's way).
            const unsigned r1 = (r + 1) & RingMask, r2 = (r + 2) & RingMask,
                           s2 = (s + 1) & RingMask;
            if (length - moved >= 2 && text[r1] != text[r2] && text[s2] != text[r1]) {
                int c2 = in.Fetch();
                if (c2 >= 0) {
                    tree.RemoveString(s);
                    StoreByte(text, s, c);
                    tree.RemoveString(s2);
                    StoreByte(text, s2, c2);
                    s = (s2 + 1) & RingMask;
                    r = r2;
                    moved += 2;
                    if (moved == length)
                        tree.AddStrings(r1, r2);
                    else
                        tree.InsertStrings(r1, r2);
                    continue;
                }
            }
            tree.RemoveString(s);
            StoreByte(text, s, c);
            s = (s + 1) & RingMask;
            r = r1;
            if (++moved == length)
                tree.AddString(r);
            else
                tree.InsertString(r);
        }
        // A read that failed is not the end of the source: the packed file would be short.
        if (moved < length && in.EndCode() != 0) return in.EndCode();
        for (; moved < length; ++moved) {
            tree.RemoveString(s);
            s = (s + 1) & RingMask;
            r = (r + 1) & RingMask;
            if (--lookAhead == 0) continue;
            if (moved + 1 == length)
                tree.AddString(r);
            else
                tree.InsertString(r);
        }
    } while (lookAhead > 0);

    // The last group, which is a lone flag byte 0 when the items filled the one before.
    if (ErrorCode error = group.PutTo(out)) return error;
    return out.Flush();
}

namespace {

ErrorCode PackStep(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                   const char* sourcePath) {
    char name[FileNameSize];
    ExtractFileName(name, sourcePath);
    ErrorCode error = 0;
    if (!WriteHeader(destination, name, &error, nullptr)) return error;
    return EncodeStream(source, destination, workBlock);
}

}  // namespace

ErrorCode PackStreamAs(FileHandle source, FileHandle destination, const char* nameField,
                       StreamMeter* meter) {
    if (std::strlen(nameField) >= NameFieldSize) return InvalidAccessCode;
    auto* workBlock = static_cast<std::uint8_t*>(Dos.AllocBlock(PackWorkSize));
    if (workBlock == nullptr) return NotEnoughMemory;
    ErrorCode error = 0;
    if (WriteHeader(destination, nameField, &error, meter))
        error = EncodeStream(source, destination, workBlock, meter);
    Dos.FreeBlock(workBlock);
    return error;
}

ErrorCode PackStream(FileHandle source, FileHandle destination, const char* sourcePath,
                     StreamMeter* meter) {
    char name[FileNameSize];
    ExtractFileName(name, sourcePath);
    return PackStreamAs(source, destination, name, meter);
}

ErrorCode PackFile(const char* source, const char* destination) {
    return RunFileCall(source, destination, PackWorkSize, PackStep);
}
