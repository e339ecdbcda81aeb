// A plain file copy in 8 KiB reads and writes, the yardstick of the comparison: what moving
// the bytes through the same block size costs without any coding.
//
//   copy8k SRC DST
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: copy8k SRC DST\n", stderr);
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0) {
        std::perror("copy8k");
        return 1;
    }
    static char buffer[8192];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0) {
            std::perror("copy8k: read");
            return 1;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w <= 0) {
                std::perror("copy8k: write");
                return 1;
            }
            done += w;
        }
    }
    return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
