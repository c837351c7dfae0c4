// SPDX-License-Identifier: MIT
// A FUSE file system for the trust tests: whoever runs it, it claims that
// root owns everything it serves. Its root holds the directory "dir" and the
// symbolic link "link", which leads to the target given on the command line.
//
// Usage: fuse_tree TARGET MOUNTPOINT [FUSE OPTIONS...]
// (runs in the foreground until the file system is unmounted).
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string linkTarget;

constexpr mode_t kDirectoryMode = S_IFDIR | 0755;
constexpr mode_t kLinkMode = S_IFLNK | 0777;

int getAttributes(const char* path, struct stat* st, struct fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    st->st_uid = 0;
    st->st_gid = 0;
    const std::string name(path);
    if (name == "/" || name == "/dir") {
        st->st_mode = kDirectoryMode;
        st->st_nlink = 2;
        return 0;
    }
    if (name == "/link") {
        st->st_mode = kLinkMode;
        st->st_nlink = 1;
        st->st_size = static_cast<off_t>(linkTarget.size());
        return 0;
    }
    return -ENOENT;
}

int readLink(const char* path, char* buffer, size_t size) {
    if (std::string(path) != "/link" || size == 0) {
        return -ENOENT;
    }
    std::strncpy(buffer, linkTarget.c_str(), size - 1);
    buffer[size - 1] = '\0';
    return 0;
}

int readDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
                  struct fuse_file_info*, enum fuse_readdir_flags) {
    const std::string name(path);
    if (name != "/" && name != "/dir") {
        return -ENOENT;
    }
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    if (name == "/") {
        fill(buffer, "dir", nullptr, 0, fuse_fill_dir_flags{});
        fill(buffer, "link", nullptr, 0, fuse_fill_dir_flags{});
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    linkTarget = argv[1];
    struct fuse_operations operations {};
    operations.getattr = getAttributes;
    operations.readlink = readLink;
    operations.readdir = readDirectory;
    std::vector<char*> arguments = {argv[0], const_cast<char*>("-f")};
    for (int i = 2; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
