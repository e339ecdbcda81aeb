// The decompress side: UnpackFile and the decoder.
//
// The decoder keeps its ring as a window: the output block is preceded by the 4096 bytes that
// were output before it, so ring position x is always the byte at distance (r - x) mod 4096
// (4096 for x = r) behind the write position. A reference then copies from the window
// straight into the block, and a copy that does not overlap itself moves in 16-byte pieces.
// Where SSSE3 is there (any x86-64 of the last fifteen years), the sources, places and
// lengths of a group's eight items are worked out side by side in vector registers, leaving
// one or two 16-byte moves per item. When the block is full it is written, and its last 4096
// bytes move in front of the next. The window starts as 4096 spaces, as the ring does.
// UnpackFile reads and writes blocks of 8192 bytes, as the format's programs do; the stream
// calls, which yalpack uses, blocks of StreamBlockSize, which spend less on the system calls.
//
// The body is untrusted. Groups are decoded without end checks only while a whole group (17
// bytes) is in the input buffer and the block has room for a whole group's output (144
// bytes); otherwise every byte comes through InputBlocks::Fetch, which reports the end instead
// of reading past its block. Distances are masked to the window, so no input can steer a read
// or a write out of bounds, and every item consumes input, so every input ends.
#include <cstring>

#include "codec/block_io.h"
#include "codec/body_stream.h"
#include "codec/codec.h"
#include "codec/decoder_form.h"
#include "codec/file_call.h"
#include "fileutil/fileutil.h"

#if YAL_X86_64_ASM
#include <immintrin.h>
#endif

namespace {

constexpr unsigned MaxGroupIn = 1 + 2 * ItemsPerGroup;      // 17
constexpr unsigned MaxGroupOut = MaxMatch * ItemsPerGroup;  // 144
constexpr unsigned CopySlack = 16;  // a 16-byte piece may run past the end of a copy

// Layout of the work block for an input block of inSize bytes and an output block of outSize:
// the input block, the window, the output block and the slack after it.
struct Layout {
    unsigned InSize, OutSize;
    constexpr std::size_t WindowOffset() const { return InSize; }
    constexpr std::size_t OutputOffset() const { return WindowOffset() + RingSize; }
    constexpr std::size_t WorkSize() const {
        return OutputOffset() + OutSize + MaxGroupOut + CopySlack;
    }
};
constexpr Layout FileLayout{BlockSize, BlockSize};
constexpr Layout StreamLayout{StreamInputBlockSize, StreamBlockSize};
static_assert(FileLayout.WorkSize() <= UnpackWorkSize &&
                  StreamLayout.WorkSize() <= StreamUnpackWorkSize,
              "input block, window, output block and slack fit the decoder's work block");
// What the vector form (DecodeGroupsWide) relies on. Its lanes hold a source as a signed
// 32-bit offset from RingSize bytes before the write position: a literal's source lies in the
// input block and a reference's in the window or the output block, so the offset from any
// place of the work block to any other must fit. It moves every item of a group as one piece
// of 16 bytes, or as two when the group has a reference longer than 16, so a move reaches 31
// bytes past an item's first byte, and 30 past its last when it is a literal. The reads run
// past a literal's byte, which lies at least 2 bytes before the end of the input, into the
// window that follows the input block, and past a reference's source, which lies before the
// item, no further than its writes. The writes end at most 30 bytes past the group's output,
// which the block has room for whole: in the slack after the block.
static_assert(StreamLayout.WorkSize() <= 0x7FFFFFFF && FileLayout.WorkSize() <= 0x7FFFFFFF,
              "every offset within the work block fits a signed 32-bit lane");
static_assert(RingSize >= 2 * CopySlack - 2 && MaxGroupOut + CopySlack >= 2 * CopySlack - 2,
              "the moves past an item's end stay in the window and the slack");

FORCE_INLINE void Copy16(std::uint8_t* to, const std::uint8_t* from) {
    std::uint8_t piece[16];
    std::memcpy(piece, from, 16);
    std::memcpy(to, piece, 16);
}

// Where ring position p lies when the write position is at out: the latest of the places
// that hold position p, at most 4096 bytes behind out (4096 for p = r). ringBase is where
// position 0 would be if the block's ring went on backwards: a block is a whole number of
// rings long and starts at RingStart, so the place for p is ringBase + p, 4096 further back
// when that is not behind out.
FORCE_INLINE const std::uint8_t* RingSource(const std::uint8_t* out, const std::uint8_t* ringBase,
                                            unsigned p) {
    const auto at = reinterpret_cast<std::uintptr_t>(ringBase) + p;
    const auto back = (reinterpret_cast<std::uintptr_t>(out) - 1 - at) & ~std::uintptr_t{RingMask};
    return reinterpret_cast<const std::uint8_t*>(at + back);
}

// Copies a reference of length bytes from distance bytes behind to. The slack after the block
// lets the last piece run past the copy's end; those bytes are overwritten before they count.
FORCE_INLINE void CopyReference(std::uint8_t* to, const std::uint8_t* from, unsigned distance,
                                unsigned length) {
    if (LIKELY(distance >= CopySlack || distance >= length)) {
        // The source lies wholly before the destination: what the pieces read past the
        // copy's source is written past its end, as slack.
        Copy16(to, from);
        if (length > 16) Copy16(to + 16, from + 16);
    } else if (distance >= 8) {
        // The copy reads what it writes, but 8 bytes behind at least: 8-byte pieces.
        for (unsigned k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
    } else {
        for (unsigned k = 0; k < length; ++k) to[k] = from[k];
    }
}

class Window {
public:
    Window(FileHandle handle, std::uint8_t* workBlock, StreamMeter* meter, Layout layout)
        : Handle(handle),
          Meter(meter),
          Start(workBlock + layout.WindowOffset()),
          Block(workBlock + layout.OutputOffset()),
          BlockEnd(Block + layout.OutSize),
          Out(Block) {
        std::memset(Start, RingFill, RingSize);
    }

    FORCE_INLINE void Literal(std::uint8_t c) { *Out++ = c; }

    // Copies length bytes from ring position p.
    FORCE_INLINE void Reference(unsigned p, unsigned length) {
        const std::uint8_t* from = RingSource(Out, Block - RingStart, p);
        CopyReference(Out, from, static_cast<unsigned>(Out - from), length);
        Out += length;
    }

    // For the loop over whole groups, which keeps the write position in a register: the
    // position, the start of the block, and how many whole groups' output fit before its end.
    std::uint8_t*& Cursor() { return Out; }
    const std::uint8_t* RingBase() const { return Block - RingStart; }
    std::size_t GroupsOfRoom() const {
        return static_cast<std::size_t>(BlockEnd - Out) / MaxGroupOut;
    }

    // Writes the block once it is full, and keeps its last 4096 bytes as the window of the
    // next, with whatever the last group wrote past the block's end.
    FORCE_INLINE ErrorCode FlushIfFull() {
        if (LIKELY(Out < BlockEnd)) return 0;
        return WriteFullBlock();
    }

    // Writes what is waiting.
    ErrorCode Flush() { return Write(Block, static_cast<unsigned>(Out - Block)); }

private:
    NOINLINE ErrorCode WriteFullBlock() {
        if (ErrorCode error = Write(Block, static_cast<unsigned>(BlockEnd - Block))) return error;
        std::size_t carried = static_cast<std::size_t>(Out - BlockEnd);
        std::memmove(Start, BlockEnd - RingSize, RingSize + carried);
        Out = Block + carried;
        return 0;
    }

    ErrorCode Write(const std::uint8_t* bytes, unsigned count) {
        if (count == 0) return 0;
        ErrorCode error = 0;
        long n = Dos.Write(Handle, bytes, count, &error);
        CountOut(Meter, n);
        if (n < 0) return error;
        return static_cast<unsigned long>(n) < count ? ShortWriteError : 0;
    }

    FileHandle Handle;
    StreamMeter* Meter;
    std::uint8_t* Start;
    std::uint8_t* Block;
    std::uint8_t* BlockEnd;
    std::uint8_t* Out;
};
static_assert(BlockSize % RingSize == 0 && StreamBlockSize % RingSize == 0,
              "the write position follows from the place in the block");

// The source and length of the next item of a group, chosen without a branch: whether an
// item is a literal or a reference can't be foretold, and a branch would be mispredicted for
// a good part of the items. A literal is a copy of length 1 from the input. Moves in past the
// item and flags to the next item's bit.
// InAsm: the ScalarAsm form (decoder_form.h), the same steps in x86-64 assembly.
template <bool InAsm>
FORCE_INLINE void NextItem(const std::uint8_t*& in, unsigned& flags, const std::uint8_t* out,
                           const std::uint8_t* ringBase, const std::uint8_t*& from,
                           unsigned& length) {
#if YAL_X86_64_ASM
    if constexpr (InAsm) {
        // The same steps as below. As the compiler arranges them they take a third more
        // instructions, and this is the decoder's inner loop.
        std::uintptr_t word, high, back;
        asm("movzwl (%[in]), %k[word]\n\t"  // b0 | b1 << 8
            "movzbl %b[word], %k[from]\n\t"
            "movl %k[word], %k[high]\n\t"
            "shrl $4, %k[high]\n\t"
            "andl $0xF00, %k[high]\n\t"  // (b1 & 0xF0) << 4
            "addq %[base], %[from]\n\t"
            "addq %[high], %[from]\n\t"  // ringBase + p
            "leaq -1(%[out]), %[back]\n\t"
            "subq %[from], %[back]\n\t"
            "andq $-4096, %[back]\n\t"
            "addq %[back], %[from]\n\t"  // RingSource(out, ringBase, p)
            "shrl $8, %k[word]\n\t"
            "andl $15, %k[word]\n\t"
            "addl $3, %k[word]\n\t"  // the reference's length
            "movl $1, %k[high]\n\t"
            "shrl $1, %[flags]\n\t"  // carry: a literal
            "cmovcq %[in], %[from]\n\t"
            "cmovcl %k[high], %k[word]\n\t"
            "sbbq $-2, %[in]"  // in += 2 - literal
            : [in] "+r"(in), [flags] "+r"(flags), [from] "=&r"(from), [word] "=&q"(word),
              [high] "=&r"(high), [back] "=&r"(back)
            : [out] "r"(out), [base] "r"(ringBase)
            : "cc");
        length = static_cast<unsigned>(word);
        return;
    }
#endif
    const std::uintptr_t literal = flags & 1, pick = 0 - literal;  // ones for a literal
    const unsigned b0 = in[0], b1 = in[1];
    const std::uint8_t* reference = RingSource(out, ringBase, b0 | ((b1 & 0xF0u) << 4));
    from = reinterpret_cast<const std::uint8_t*>(
        reinterpret_cast<std::uintptr_t>(reference) +
        ((reinterpret_cast<std::uintptr_t>(in) - reinterpret_cast<std::uintptr_t>(reference)) &
         pick));
    length = (b1 & 0x0Fu) + MinMatch;
    length ^= (length ^ 1u) & static_cast<unsigned>(pick);
    in += 2 - literal;
    flags >>= 1;
}

// A whole group, with no end checks: the caller made sure of the input and the room. Returns
// the new write position.
//
// Each item, picked by NextItem, moves as one 16-byte piece. What a piece reads past its item
// lies in the work block (the window follows the input block), and what it writes past it is
// overwritten by the items that follow or is slack. Only references longer than 16 or
// overlapping themselves within 16 bytes take another path; both are rare. A group of eight
// literals, as in data that does not pack, is one 8-byte move.
template <bool InAsm>
FORCE_INLINE std::uint8_t* DecodeGroup(const std::uint8_t*& input, std::uint8_t* out,
                                       const std::uint8_t* ringBase) {
    const std::uint8_t* in = input;
    unsigned flags = *in++;
    if (flags == 0xFF) {
        std::memcpy(out, in, 8);
        input = in + 8;
        return out + 8;
    }
    // Unrolled, the eight items need no counter, and their loads and stores interleave.
#if defined(__clang__)
#pragma unroll
#elif defined(__GNUC__)
#pragma GCC unroll 8
#endif
    for (unsigned k = 0; k < ItemsPerGroup; ++k) {
        const std::uint8_t* from;
        unsigned length;
        NextItem<InAsm>(in, flags, out, ringBase, from, length);
        const auto distance = static_cast<unsigned>(out - from);
        // A literal (length 1) never takes this path: every distance is at least 1.
        if (UNLIKELY(length > 16 || (distance < CopySlack && distance < length)))
            CopyReference(out, from, distance, length);
        else
            Copy16(out, from);
        out += length;
    }
    input = in;
    return out;
}

#if YAL_X86_64_ASM
// Where the items of a group lie in its input, for each flag byte: the shuffle that moves item
// k's one or two bytes into 16-bit lane k (a literal's high byte zero), which lanes are
// literals, where each literal's byte lies (counted from the flag byte), and how long the
// group's input is.
struct GroupShape {
    alignas(16) std::uint8_t Gather[16];
    alignas(16) std::uint16_t Literal[ItemsPerGroup];
    alignas(16) std::uint16_t LiteralAt[ItemsPerGroup];
};
struct GroupShapes {
    GroupShape Of[256];
    std::uint8_t InputLength[256];

    constexpr GroupShapes() : Of(), InputLength() {
        for (unsigned flags = 0; flags < 256; ++flags) {
            unsigned at = 0;  // in the bytes after the flag byte
            for (unsigned k = 0; k < ItemsPerGroup; ++k) {
                const bool literal = ((flags >> k) & 1) != 0;
                GroupShape& shape = Of[flags];
                shape.Gather[2 * k] = static_cast<std::uint8_t>(at);
                shape.Gather[2 * k + 1] = static_cast<std::uint8_t>(literal ? 0x80 : at + 1);
                shape.Literal[k] = literal ? 0xFFFF : 0;
                shape.LiteralAt[k] = static_cast<std::uint16_t>(1 + at);
                at += literal ? 1 : 2;
            }
            InputLength[flags] = static_cast<std::uint8_t>(1 + at);
        }
    }
};
constexpr GroupShapes Shapes;

// The eight moves of a group: item k's piece (two pieces with TwoPieces, whether its
// length needs them or not) from behind + from[k] to out + to[k], in the items' order. As the
// compiler arranges them, the places come out of the registers with shifts and spills, at
// twice the instructions.
template <bool TwoPieces>
__attribute__((target("ssse3"))) FORCE_INLINE void MoveItems(std::uint8_t* out,
                                                             const std::uint8_t* behind,
                                                             const std::int32_t* from,
                                                             const std::uint16_t* to) {
    // clang-format off
#define YAL_MOVE_ITEM(k)                      \
    "movslq 4*" #k "(%[from]), %[a]\n\t"     \
    "movzwl 2*" #k "(%[to]), %k[b]\n\t"       \
    "movdqu (%[behind],%[a]), %[x]\n\t"       \
    "movdqu %[x], (%[out],%[b])\n\t"
#define YAL_MOVE_ITEM_TWICE(k)                \
    YAL_MOVE_ITEM(k)                          \
    "movdqu 16(%[behind],%[a]), %[x]\n\t"     \
    "movdqu %[x], 16(%[out],%[b])\n\t"
    // clang-format on
    std::uintptr_t a, b;
    __m128i x;
    if (TwoPieces)
        asm volatile(YAL_MOVE_ITEM_TWICE(0) YAL_MOVE_ITEM_TWICE(1) YAL_MOVE_ITEM_TWICE(2)
                         YAL_MOVE_ITEM_TWICE(3) YAL_MOVE_ITEM_TWICE(4) YAL_MOVE_ITEM_TWICE(5)
                             YAL_MOVE_ITEM_TWICE(6) YAL_MOVE_ITEM_TWICE(7)
                     : [a] "=&r"(a), [b] "=&r"(b), [x] "=&x"(x)
                     : [from] "r"(from), [to] "r"(to), [behind] "r"(behind), [out] "r"(out)
                     : "memory");
    else
        asm volatile(YAL_MOVE_ITEM(0) YAL_MOVE_ITEM(1) YAL_MOVE_ITEM(2) YAL_MOVE_ITEM(3)
                         YAL_MOVE_ITEM(4) YAL_MOVE_ITEM(5) YAL_MOVE_ITEM(6) YAL_MOVE_ITEM(7)
                     : [a] "=&r"(a), [b] "=&r"(b), [x] "=&x"(x)
                     : [from] "r"(from), [to] "r"(to), [behind] "r"(behind), [out] "r"(out)
                     : "memory");
#undef YAL_MOVE_ITEM
#undef YAL_MOVE_ITEM_TWICE
}

// For each distance d below 16, the shuffles that repeat the d bytes before a copy over its
// first 16 bytes and over the 16 after them: the bytes a reference that overlaps itself ends
// up writing.
struct RepeatShuffles {
    alignas(16) std::uint8_t First[CopySlack][16];
    alignas(16) std::uint8_t Second[CopySlack][16];

    constexpr RepeatShuffles() : First(), Second() {
        for (unsigned d = 1; d < CopySlack; ++d) {
            for (unsigned i = 0; i < 16; ++i) {
                First[d][i] = static_cast<std::uint8_t>(i % d);
                Second[d][i] = static_cast<std::uint8_t>((16 + i) % d);
            }
        }
    }
};
constexpr RepeatShuffles Repeats;

// A group with an item that overlaps itself within 16 bytes (overlaps has two bits set for
// each), as in runs of one byte: such an item repeats the bytes before it, put together in
// one register; the others move as in MoveItems.
__attribute__((target("ssse3"))) NOINLINE void MoveItemsOneByOne(
    std::uint8_t* out, const std::uint8_t* behind, const std::int32_t* from,
    const std::uint16_t* to, const std::uint16_t* lengths, unsigned overlaps) {
    for (unsigned k = 0; k < ItemsPerGroup; ++k, overlaps >>= 2) {
        std::uint8_t* target = out + to[k];
        const std::uint8_t* source = behind + from[k];
        if (overlaps & 1) {
            const auto distance = static_cast<unsigned>(target - source);
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
            const __m128i* first = reinterpret_cast<const __m128i*>(Repeats.First[distance]);
            const __m128i* second = reinterpret_cast<const __m128i*>(Repeats.Second[distance]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target),
                             _mm_shuffle_epi8(before, _mm_load_si128(first)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16),
                             _mm_shuffle_epi8(before, _mm_load_si128(second)));
        } else {
            Copy16(target, source);
            if (lengths[k] > 16) Copy16(target + 16, source + 16);
        }
    }
}

// Whole groups as DecodeGroup decodes them, the eight items' sources and lengths worked out
// side by side in vector registers: what is left per item is one 16-byte move. A reference's
// distance is worked out in 16-bit lanes from ring positions, which are all that matters
// modulo 4096, and its source is that far behind its place; a literal's is its byte in the
// input. The sources are offsets in 32-bit lanes from behind, RingSize bytes before out, where
// a reference's lies at 0 to RingSize + MaxGroupOut and a literal's at in - behind plus its
// place in the group. A group with a reference longer than 16 moves every item in two
// pieces, and one with an item that overlaps itself within 16 goes to MoveItemsOneByOne.
__attribute__((target("ssse3"))) std::uint8_t* DecodeGroupsWide(const std::uint8_t*& input,
                                                                std::uint8_t* out,
                                                                const std::uint8_t* ringBase,
                                                                std::size_t groups) {
    const __m128i one = _mm_set1_epi16(1), three = _mm_set1_epi16(MinMatch),
                  sixteen = _mm_set1_epi16(CopySlack), lowByte = _mm_set1_epi16(0xFF),
                  highNibble = _mm_set1_epi16(0xF00), lowNibble = _mm_set1_epi16(0xF),
                  ringMask = _mm_set1_epi16(RingMask), ringSize = _mm_set1_epi16(RingSize),
                  zero = _mm_setzero_si128();
    const std::uint8_t* in = input;
    do {
        const unsigned flags = in[0];
        if (flags == 0xFF) {
            std::memcpy(out, in + 1, 8);
            in += 9;
            out += 8;
            continue;
        }
        const GroupShape& shape = Shapes.Of[flags];
        const __m128i literal = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.Literal));
        const __m128i words =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1)),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(shape.Gather)));
        __m128i length = _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(words, 8), lowNibble), three);
        length = _mm_or_si128(_mm_andnot_si128(literal, length), _mm_and_si128(literal, one));
        // Where each item goes: the sum of the lengths before it.
        __m128i ends = _mm_add_epi16(length, _mm_slli_si128(length, 2));
        ends = _mm_add_epi16(ends, _mm_slli_si128(ends, 4));
        ends = _mm_add_epi16(ends, _mm_slli_si128(ends, 8));
        const __m128i starts = _mm_slli_si128(ends, 2);
        // A reference's distance: 1 to 4096 back from its ring position to position p, so
        // that p = r names the place 4096 back. behind + RingSize + start - distance is its
        // source; RingSize - distance + start is that offset from behind.
        const __m128i position = _mm_or_si128(_mm_and_si128(words, lowByte),
                                              _mm_and_si128(_mm_srli_epi16(words, 4), highNibble));
        const auto lastRing = static_cast<short>((out - ringBase - 1) & RingMask);
        const __m128i distance = _mm_add_epi16(
            _mm_and_si128(_mm_sub_epi16(_mm_add_epi16(starts, _mm_set1_epi16(lastRing)), position),
                          ringMask),
            one);
        const __m128i fromBehind = _mm_sub_epi16(_mm_add_epi16(starts, ringSize), distance);
        const __m128i fromLow = _mm_or_si128(
            _mm_andnot_si128(literal, fromBehind),
            _mm_and_si128(literal,
                          _mm_load_si128(reinterpret_cast<const __m128i*>(shape.LiteralAt))));
        // Widened to 32 bits; a literal's lane gains in - behind.
        const __m128i inAt = _mm_set1_epi32(static_cast<int>(in - (out - RingSize)));
        const __m128i from0 =
            _mm_add_epi32(_mm_unpacklo_epi16(fromLow, zero),
                          _mm_and_si128(_mm_unpacklo_epi16(literal, literal), inAt));
        const __m128i from1 =
            _mm_add_epi32(_mm_unpackhi_epi16(fromLow, zero),
                          _mm_and_si128(_mm_unpackhi_epi16(literal, literal), inAt));
        const __m128i overlapping = _mm_andnot_si128(
            literal,
            _mm_and_si128(_mm_cmpgt_epi16(sixteen, distance), _mm_cmpgt_epi16(length, distance)));
        alignas(16) std::int32_t fromAt[ItemsPerGroup];
        alignas(16) std::uint16_t toAt[ItemsPerGroup];
        _mm_store_si128(reinterpret_cast<__m128i*>(fromAt), from0);
        _mm_store_si128(reinterpret_cast<__m128i*>(fromAt + 4), from1);
        _mm_store_si128(reinterpret_cast<__m128i*>(toAt), starts);
        const std::uint8_t* behind = out - RingSize;
        const unsigned overlaps = static_cast<unsigned>(_mm_movemask_epi8(overlapping));
        if (UNLIKELY(overlaps != 0)) {
            alignas(16) std::uint16_t lengths[ItemsPerGroup];
            _mm_store_si128(reinterpret_cast<__m128i*>(lengths), length);
            MoveItemsOneByOne(out, behind, fromAt, toAt, lengths, overlaps);
        } else if (LIKELY(_mm_movemask_epi8(_mm_cmpgt_epi16(length, sixteen)) == 0)) {
            MoveItems<false>(out, behind, fromAt, toAt);
        } else {
            MoveItems<true>(out, behind, fromAt, toAt);  // a reference longer than 16
        }
        in += Shapes.InputLength[flags];
        out += static_cast<unsigned>(_mm_extract_epi16(ends, 7));
    } while (--groups > 0);
    input = in;
    return out;
}
#endif

// The form that decodes, chosen once from the build and the processor, or by a test.
DecoderForm BestForm() {
#if YAL_X86_64_ASM
    __builtin_cpu_init();  // this may run before the library's own start-up has
    return __builtin_cpu_supports("ssse3") ? DecoderForm::Vector : DecoderForm::ScalarAsm;
#else
    return DecoderForm::Portable;
#endif
}
DecoderForm FormInUse = BestForm();

// Whole groups one item at a time, the ScalarAsm or the Portable form.
template <bool InAsm>
std::uint8_t* DecodeGroupsByItem(const std::uint8_t*& input, std::uint8_t* out,
                                 const std::uint8_t* ringBase, std::size_t groups) {
    const std::uint8_t* in = input;
    do out = DecodeGroup<InAsm>(in, out, ringBase);
    while (--groups > 0);
    input = in;
    return out;
}

// As many whole groups as the caller made sure of the input and the room for, in the form in
// use: a branch that goes the same way in every call of a process.
std::uint8_t* DecodeGroups(const std::uint8_t*& input, std::uint8_t* out,
                           const std::uint8_t* ringBase, std::size_t groups) {
#if YAL_X86_64_ASM
    if (LIKELY(FormInUse == DecoderForm::Vector))
        return DecodeGroupsWide(input, out, ringBase, groups);
    if (FormInUse == DecoderForm::ScalarAsm)
        return DecodeGroupsByItem<true>(input, out, ringBase, groups);
#endif
    return DecodeGroupsByItem<false>(input, out, ringBase, groups);
}

// One group near the end of the input or of the block, byte by byte. Returns false at the end
// of the body (a missing flag byte or item ends it, and a reference without its second byte is
// dropped) or when a write failed, with its code in *error.
bool DecodeGroupCarefully(InputBlocks& input, Window& window, ErrorCode* error) {
    int flags = input.Fetch();
    if (flags < 0) return false;
    for (unsigned k = 0; k < ItemsPerGroup; ++k, flags >>= 1) {
        if (flags & 1) {
            int c = input.Fetch();
            if (c < 0) return false;
            window.Literal(static_cast<std::uint8_t>(c));
        } else {
            int b1 = input.Fetch();
            if (b1 < 0) return false;
            int b2 = input.Fetch();
            if (b2 < 0) return false;
            unsigned p = static_cast<unsigned>(b1) | (static_cast<unsigned>(b2 & 0xF0) << 4);
            window.Reference(p, static_cast<unsigned>(b2 & 0x0F) + MinMatch);
        }
        if ((*error = window.FlushIfFull()) != 0) return false;
    }
    return true;
}

// A file that gives fewer bytes than asked has ended, as DOS has it.
bool ReadFileHeader(FileHandle handle) {
    char header[HeaderSize];
    if (FileRead(handle, header, MagicSize) != static_cast<int>(MagicSize)) return false;
    if (std::memcmp(header, Magic, MagicSize) != 0) return false;
    // The name field is not looked at: the caller names the output.
    return FileRead(handle, header + MagicSize, NameFieldSize) == static_cast<int>(NameFieldSize);
}

ErrorCode UnpackStep(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                     const char*) {
    if (!ReadFileHeader(source)) return InvalidFormat;
    return DecodeStream(source, destination, workBlock);
}

// The body from input on, in the blocks of layout, with a work block of layout.WorkSize().
ErrorCode DecodeBody(InputBlocks& input, FileHandle destination, std::uint8_t* workBlock,
                     StreamMeter* meter, Layout layout) {
    Window window(destination, workBlock, meter, layout);
    for (;;) {
        // As many whole groups as both the input and the block's room allow, with the
        // positions in registers.
        std::size_t groups = input.Available() / MaxGroupIn;
        if (window.GroupsOfRoom() < groups) groups = window.GroupsOfRoom();
        if (groups > 0) {
            window.Cursor() =
                DecodeGroups(input.Cursor(), window.Cursor(), window.RingBase(), groups);
            if (ErrorCode error = window.FlushIfFull()) return error;
            continue;
        }
        ErrorCode error = 0;
        bool more = DecodeGroupCarefully(input, window, &error);
        if (error != 0) return error;
        if (!more) break;
    }
    // A failed read is not the end of the data: the restored file would be short.
    if (input.EndCode() != 0) return input.EndCode();
    return window.Flush();
}

}  // namespace

ErrorCode DecodeStream(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                       StreamMeter* meter) {
    InputBlocks input(source, workBlock, meter, FileLayout.InSize);
    return DecodeBody(input, destination, workBlock, meter, FileLayout);
}

// The header comes with the first block of the body, in one read where the source gives it
// whole; a stream (a pipe) that gives it in parts is read on until it is whole.
ErrorCode UnpackStream(FileHandle source, FileHandle destination, StreamMeter* meter) {
    auto* workBlock = static_cast<std::uint8_t*>(Dos.AllocBlock(StreamUnpackWorkSize));
    if (workBlock == nullptr) return NotEnoughMemory;
    InputBlocks input(source, workBlock, meter, StreamLayout.InSize);
    ErrorCode result;
    if (input.FillAtLeast(HeaderSize) < HeaderSize) {
        result = input.EndCode() != 0 ? input.EndCode() : InvalidFormat;
    } else if (std::memcmp(input.Cursor(), Magic, MagicSize) != 0) {
        result = InvalidFormat;
    } else {
        input.Cursor() += HeaderSize;  // the name field is not looked at
        result = DecodeBody(input, destination, workBlock, meter, StreamLayout);
    }
    Dos.FreeBlock(workBlock);
    return result;
}

ErrorCode UnpackFile(const char* source, const char* destination) {
    return RunFileCall(source, destination, UnpackWorkSize, UnpackStep);
}

bool HasDecoderForm(DecoderForm form) {
    switch (form) {
        case DecoderForm::Best:
        case DecoderForm::Portable:
            return true;
        case DecoderForm::ScalarAsm:
            return YAL_X86_64_ASM != 0;
        case DecoderForm::Vector:
            return BestForm() == DecoderForm::Vector;
    }
    return false;
}

bool UseDecoderForm(DecoderForm form) {
    if (!HasDecoderForm(form)) return false;
    FormInUse = form == DecoderForm::Best ? BestForm() : form;
    return true;
}

DecoderForm DecoderFormInUse() { return FormInUse; }

const char* DecoderFormName(DecoderForm form) {
    switch (form) {
        case DecoderForm::Best:
            return "best";
        case DecoderForm::Vector:
            return "vector";
        case DecoderForm::ScalarAsm:
            return "scalar_asm";
        case DecoderForm::Portable:
            return "portable";
    }
    return "?";
}
