// SPDX-License-Identifier: MIT
// A process that maps a file and keeps it mapped: maps argv[1] read-only,
// closes the descriptor (so only the mapping holds the file), prints
// "mapped" and waits to be killed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
        return 1;
    }
    void* mapping = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (mapping == MAP_FAILED) {
        return 1;
    }
    std::puts("mapped");
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}
