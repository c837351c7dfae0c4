// SPDX-License-Identifier: MIT
// The uninstaller is copied into products that run on other systems than
// the one it was built on: it may need nothing but glibc, and no glibc newer
// than the README promises.
#include <elf.h>

#include <cstring>
#include <set>
#include <tuple>

#include "harness.h"

namespace uninstall::test {
namespace {

// The newest glibc symbol version the shipped binary may need, as the
// README states it: 2.17 with the floor (cmake/glibcfloor.cmake), the
// newest the static C++ runtime asks for without it.
constexpr int kNewestGlibcMajor = 2;
constexpr int kNewestGlibcMinor = E2E_GLIBC_FLOOR ? 17 : 35;

struct DynamicNeeds {
    std::set<std::string> libraries;                         // DT_NEEDED
    std::set<std::pair<std::string, std::string>> versions;  // library, version
};

// Reads the dynamic dependencies of a 64-bit little-endian ELF file from its
// section headers.
DynamicNeeds readDynamicNeeds(const std::string& image) {
    DynamicNeeds needs;
    if (image.size() < sizeof(Elf64_Ehdr)) {
        ADD_FAILURE() << "not an ELF file";
        return needs;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << "not a 64-bit ELF file";
        return needs;
    }
    auto section = [&](std::size_t index) {
        Elf64_Shdr shdr;
        std::memcpy(&shdr, image.data() + header.e_shoff + index * header.e_shentsize, sizeof shdr);
        return shdr;
    };
    auto text = [&](const Elf64_Shdr& strings, std::size_t offset) {
        return std::string(image.data() + strings.sh_offset + offset);
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr shdr = section(i);
        if (shdr.sh_type == SHT_DYNAMIC) {
            const Elf64_Shdr strings = section(shdr.sh_link);
            for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= shdr.sh_size;
                 at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn dyn;
                std::memcpy(&dyn, image.data() + shdr.sh_offset + at, sizeof dyn);
                if (dyn.d_tag == DT_NEEDED) {
                    needs.libraries.insert(text(strings, dyn.d_un.d_val));
                }
            }
        } else if (shdr.sh_type == SHT_GNU_verneed) {
            const Elf64_Shdr strings = section(shdr.sh_link);
            std::size_t at = shdr.sh_offset;
            for (std::size_t n = 0; n < shdr.sh_info; ++n) {
                Elf64_Verneed need;
                std::memcpy(&need, image.data() + at, sizeof need);
                std::size_t auxAt = at + need.vn_aux;
                for (std::size_t k = 0; k < need.vn_cnt; ++k) {
                    Elf64_Vernaux aux;
                    std::memcpy(&aux, image.data() + auxAt, sizeof aux);
                    needs.versions.insert(
                        {text(strings, need.vn_file), text(strings, aux.vna_name)});
                    auxAt += aux.vna_next;
                }
                at += need.vn_next;
            }
        }
    }
    return needs;
}

void expectOnlyGlibcOfTheStatedVersion(const std::string& program) {
    SCOPED_TRACE(program);
    const DynamicNeeds needs = readDynamicNeeds(readFile(program));
    const std::set<std::string> glibc = {"libc.so.6",
                                         "libm.so.6",
                                         "libdl.so.2",
                                         "libpthread.so.0",
                                         "ld-linux-x86-64.so.2",
                                         "ld-linux-aarch64.so.1"};
    ASSERT_FALSE(needs.libraries.empty());
    for (const std::string& library : needs.libraries) {
        EXPECT_TRUE(glibc.count(library)) << "needs " << library;
    }
    ASSERT_FALSE(needs.versions.empty());
    for (const auto& [library, version] : needs.versions) {
        EXPECT_TRUE(glibc.count(library)) << library << " " << version;
        int major = 0;
        int minor = 0;
        ASSERT_EQ(std::sscanf(version.c_str(), "GLIBC_%d.%d", &major, &minor), 2)
            << library << " " << version;
        EXPECT_LE(std::tie(major, minor), std::tie(kNewestGlibcMajor, kNewestGlibcMinor))
            << library << " " << version;
    }
}

TEST(Shipping, UninstallerNeedsOnlyGlibcOfTheStatedVersion) {
#if !E2E_STATIC_RUNTIME
    GTEST_SKIP() << "this build links the C++ runtime dynamically";
#endif
    expectOnlyGlibcOfTheStatedVersion(uninstallBinary());
}

// mkinstalllog runs where the products are installed, too (it is in the
// package, and installers call it).
TEST(Shipping, MkinstalllogNeedsOnlyGlibcOfTheStatedVersion) {
#if !E2E_STATIC_RUNTIME
    GTEST_SKIP() << "this build links the C++ runtime dynamically";
#endif
    if (std::string(mkinstalllogBinary()).empty()) {
        GTEST_SKIP() << "mkinstalllog is not built";
    }
    expectOnlyGlibcOfTheStatedVersion(mkinstalllogBinary());
}

// The reader itself, on a binary that needs the shared C++ runtime.
TEST(Shipping, ReadsTheNeedsOfADynamicallyLinkedProgram) {
    const DynamicNeeds needs = readDynamicNeeds(readFile("/proc/self/exe"));
    EXPECT_TRUE(needs.libraries.count("libstdc++.so.6"));
    bool glibcxx = false;
    for (const auto& [library, version] : needs.versions) {
        glibcxx = glibcxx || (library == "libstdc++.so.6" && version.rfind("GLIBCXX_", 0) == 0);
    }
    EXPECT_TRUE(glibcxx);
}

}  // namespace
}  // namespace uninstall::test
