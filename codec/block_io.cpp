/*
 * Moves bytes between the platform's handles and a caller's buffer, one block per call. Input
 * keeps its end or failure for good, while output keeps its bytes until a write takes them all.
 */
#include "codec/block_io.h"

unsigned ReadFully(FileHandle handle, void* buffer, unsigned count, ErrorCode* error) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    unsigned done = 0;
    *error = 0;
    while (done < count) {
        long n = Dos.Read(handle, bytes + done, count - done, error);
        if (n <= 0) break;
        done += static_cast<unsigned>(n);
    }
    return done;
}

int InputBlocks::Refill() {
    if (Ended) return -1;
    long n = Dos.Read(Handle, Buffer, Size, &Error);
    CountIn(Meter, n);
    if (n <= 0) {
        // Either the end (0 bytes) or a failed read, whose DOS error is now in Error.
        Ended = true;
        if (n == 0) Error = 0;
        return -1;
    }
    // The first byte is returned here, so a read of 1 byte leaves Pos at End and the next Fetch
    // refills.
    Pos = Buffer + 1;
    End = Buffer + n;
    return Buffer[0];
}

std::size_t InputBlocks::FillAtLeast(std::size_t count) {
    while (!Ended && Available() < count) {
        // New bytes go behind those waiting: if 10 of 16 have come, the next read starts at Buffer
        // + 10 and asks for Size - 10.
        std::uint8_t* into = Buffer + (End - Buffer);
        long n = Dos.Read(Handle, into, Size - static_cast<unsigned>(into - Buffer), &Error);
        CountIn(Meter, n);
        if (n <= 0) {
            Ended = true;
            if (n == 0) Error = 0;
            break;
        }
        End = into + n;
    }
    return Available();
}

ErrorCode OutputBlocks::Flush() {
    unsigned count = static_cast<unsigned>(Pos - Buffer);
    if (count == 0) return 0;
    ErrorCode error = 0;
    long n = Dos.Write(Handle, Buffer, count, &error);
    CountOut(Meter, n);
    if (n < 0) return error;
    if (static_cast<unsigned long>(n) < count) return ShortWriteError;
    Pos = Buffer;
    return 0;
}

ErrorCode OutputBlocks::FlushFull() {
    ErrorCode error = Flush();
    // Pos was at End; stepping back keeps a later Put inside the buffer.
    if (error != 0) --Pos;  // the byte that filled the block is not counted
    return error;
}
