// The resources of a built executable as Windows itself reads them:
//   program_resources_tests <program.exe> [gtest options]
// Explorer's file properties read the version resource, Explorer's views the
// first icon group, and the loader the manifest.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/program_icon.h"
#include "tcv_version.h"
#include "tests/support/WindowsArgumentPath.h"

namespace {

// Set once in main before the tests run, and read by both the fixture and the version test.
std::wstring g_program;


// Each char becomes one wchar_t by value, with no code page involved, so this suits plain ASCII
// such as a version number.
std::wstring Widen(const char* text) { return std::wstring(text, text + strlen(text)); }

// The executable loaded as data only: none of its code runs.
class ProgramImage : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body but still call TearDown, which is why
  // TearDown checks module_ for null.
  void SetUp() override {
    module_ = LoadLibraryExW(g_program.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot load " << testing::PrintToString(g_program);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  // The bytes are copied, so the result does not depend on the module staying loaded. A resource
  // that is absent and one that cannot be locked both give an empty string; callers tell failure
  // by size or content.
  std::string Resource(const wchar_t* type, const wchar_t* name) const {
    HRSRC found = FindResourceW(module_, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(module_, found)) : std::string();
  }

  HMODULE module_ = nullptr;
};

// The icon group's directory as the resource stores it.
#pragma pack(push, 2)
struct GroupHeader {
  WORD reserved, type, count;
};
// With packing 2 an entry takes 14 bytes (4 + 4 + 4 + 2); default alignment would pad it to 16 and
// shift each entry after the first.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// A resource name is either a string pointer or a small number in pointer form. It is kept as a
// number and not dereferenced, so both forms can be collected; TRUE keeps the enumeration going.
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(
      reinterpret_cast<ULONG_PTR>(name));
  return TRUE;
}

TEST_F(ProgramImage, HasOneIconGroupWithEverySizeFirst) {
  std::vector<ULONG_PTR> groups;
  EnumResourceNamesW(module_, RT_GROUP_ICON, CollectName, reinterpret_cast<LONG_PTR>(&groups));
  // Explorer shows the first group; named groups would come before numbered ones.
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_TRUE(IS_INTRESOURCE(groups[0]));
  EXPECT_EQ(groups[0], static_cast<ULONG_PTR>(TESSRA_PROGRAM_ICON_ID));

  std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(TESSRA_PROGRAM_ICON_ID));
  ASSERT_GE(group.size(), sizeof(GroupHeader));
  const auto* header = reinterpret_cast<const GroupHeader*>(group.data());
  EXPECT_EQ(header->type, 1);  // icons, not cursors
  // This guards the loop below, which reads count entries straight from the buffer. Five images
  // make 6 + 5 * 14 = 76 bytes.
  ASSERT_EQ(group.size(), sizeof(GroupHeader) + header->count * sizeof(GroupEntry));
  const auto* entries = reinterpret_cast<const GroupEntry*>(group.data() + sizeof(GroupHeader));
  std::vector<int> sizes;
  for (int i = 0; i < header->count; ++i) {
    const GroupEntry& e = entries[i];
    int size = e.width == 0 ? 256 : e.width;  // 0 stands for 256
    SCOPED_TRACE(size);
    // Sizes are collected in directory order, so the last check fails for a missing or extra image
    // and for a changed order alike.
    sizes.push_back(size);
    EXPECT_EQ(e.width, e.height);
    EXPECT_EQ(e.bitCount, 32);
    std::string image = Resource(RT_ICON, MAKEINTRESOURCEW(e.id));
    EXPECT_EQ(image.size(), e.bytes);
    // The largest image is PNG, the others device-independent bitmaps.
    if (size == 256) {
      // The hex escape ends before the P, which is no hex digit, so the literal is the four bytes
      // wanted.
      EXPECT_EQ(image.substr(0, 4), "\x89PNG");
    } else {
      // The length is given because the literal contains zero bytes, at the first of which a plain
      // C string would end.
      EXPECT_EQ(image.substr(0, 4), std::string("\x28\0\0\0", 4));
    }
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 256}));
}

TEST_F(ProgramImage, TheIconLoadsAtEachSize) {
  for (int size : {16, 24, 32, 48, 256}) {
    // LoadImageW fits an image to the size asked for, so this shows that loading works; which
    // sizes are stored is checked by the test above. Without LR_SHARED the icon belongs to the
    // caller.
    HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(TESSRA_PROGRAM_ICON_ID),
                                               IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info = {};
    // GetIconInfo hands out new bitmaps, which the caller must delete apart from the icon.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST_F(ProgramImage, TheManifestAsksForPerMonitorResolutionAndLongPaths) {
  // Number 1 is the manifest Windows uses for a program's own process.
  std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  for (const char* part :
       {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
        "PerMonitorV2, PerMonitor</dpiAwareness>",
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
        "true/pm</dpiAware>",
        ">true</longPathAware>", "version=\"" TESSRA_VERSION ".0\""}) {
    // This is a plain text search, so even a change of spacing in the manifest fails it. The
    // version there has four parts: 1.2.3 is looked for as 1.2.3.0.
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

// Looks up a path such as \StringFileInfo\040904b0\ProductName. The value points into info and is
// copied up to its terminating zero; a missing entry gives (none), which the comparisons then
// show.
std::wstring VersionString(const std::vector<char>& info, const std::wstring& block,
                           const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  std::wstring path = L"\\StringFileInfo\\" + block + L"\\" + name;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value) return L"(none)";
  return static_cast<const wchar_t*>(value);
}

TEST(ProgramVersion, IsTheProjectsVersion) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(g_program.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(g_program.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first: version 1.2.3 gives 0x00010002 here and 0x00030000 below.
  const DWORD ms = MAKELONG(TESSRA_VERSION_MINOR, TESSRA_VERSION_MAJOR);
  const DWORD ls = MAKELONG(0, TESSRA_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, ms);
  EXPECT_EQ(fixed->dwFileVersionLS, ls);
  EXPECT_EQ(fixed->dwProductVersionMS, ms);
  EXPECT_EQ(fixed->dwProductVersionLS, ls);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  struct Translation {
    WORD language, codePage;
  }* translations = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translations), &length));
  ASSERT_GE(length, sizeof(Translation));
  // Two numbers of four hex digits and the terminating zero: language 0x0409 with code page 0x04b0
  // becomes 040904b0.
  wchar_t block[9];
  wsprintfW(block, L"%04x%04x", translations[0].language, translations[0].codePage);

  const std::wstring version = Widen(TESSRA_VERSION);
  EXPECT_EQ(VersionString(info, block, L"ProductVersion"), version);
  EXPECT_EQ(VersionString(info, block, L"FileVersion"), version);
  EXPECT_EQ(VersionString(info, block, L"ProductName"), L"TessraCacheView");
  EXPECT_EQ(VersionString(info, block, L"OriginalFilename"), L"TessraCacheView.exe");
  EXPECT_EQ(VersionString(info, block, L"InternalName"), L"TessraCacheView");
  EXPECT_NE(VersionString(info, block, L"FileDescription"), L"(none)");
}

}  // namespace

int main(int argc, char** argv) {
  // This takes gtest's own options out of argv, so argv[1] is the program even when options stood
  // before it.
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    fprintf(stderr, "usage: %s <program.exe> [gtest options]\n", argv[0]);
    return 2;
  }
  g_program = tcv::test::WindowsArgumentPath(argv[1]);
  return RUN_ALL_TESTS();
}
