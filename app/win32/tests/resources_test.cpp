// The program's resources read back from the built TaluNetworkCheck.exe and
// compared with the values the dialogs, the About entry, the icon, the version
// block and the manifest must have. The expected styles are sums of the
// documented Windows style bits, worked out by hand; the templates are parsed
// here with explicit offsets, not by the system's dialog code.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/windows_headers.h"

namespace {

constexpr WORD kChinesePrc = 0x0804;
constexpr int kAboutBox = 100;
constexpr int kAboutEntry = 101;
constexpr int kMainDialog = 102;
constexpr int kIcon = 128;
// Ordinal window classes of dialog templates.
constexpr std::uint16_t kButtonClass = 0x80;
constexpr std::uint16_t kStaticClass = 0x82;
constexpr std::uint16_t kDialogStyleSetFont = 0x40;

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text = path;
  return text.substr(0, text.find_last_of(L"\\/") + 1) + L"TaluNetworkCheck.exe";
}

class ProgramResources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_module = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  static void TearDownTestSuite() {
    if (s_module) FreeLibrary(s_module);
  }
  void SetUp() override { ASSERT_NE(s_module, nullptr) << "cannot load the program as data"; }

  // The bytes of one resource in Chinese (PRC), or none.
  static std::vector<std::uint8_t> Resource(LPCWSTR type, int id) {
    const HRSRC found = FindResourceExW(s_module, type, MAKEINTRESOURCEW(id), kChinesePrc);
    if (!found) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(s_module, found)));
    return std::vector<std::uint8_t>(bytes, bytes + SizeofResource(s_module, found));
  }

  static HMODULE s_module;
};
HMODULE ProgramResources::s_module = nullptr;

// Reads little-endian values at explicit offsets; any read past the end
// marks the reader failed and gives zeros.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
  bool Failed() const { return m_failed; }
  std::size_t Offset() const { return m_offset; }

  std::uint16_t Word() {
    if (!Has(2)) return 0;
    const auto value = static_cast<std::uint16_t>(m_bytes[m_offset] | m_bytes[m_offset + 1] << 8);
    m_offset += 2;
    return value;
  }
  std::uint32_t Dword() {
    const std::uint32_t low = Word();
    return low | static_cast<std::uint32_t>(Word()) << 16;
  }
  std::uint8_t Byte() {
    if (!Has(1)) return 0;
    return m_bytes[m_offset++];
  }
  std::int16_t Short() { return static_cast<std::int16_t>(Word()); }
  std::wstring String() {
    std::wstring text;
    for (std::uint16_t unit = Word(); unit != 0 && !m_failed; unit = Word()) {
      text += static_cast<wchar_t>(unit);
    }
    return text;
  }
  // A name or ordinal: nothing, "#n" for an ordinal, or the text.
  std::wstring NameOrOrdinal() {
    const std::uint16_t first = Word();
    if (first == 0x0000) return L"";
    if (first == 0xFFFF) return L"#" + std::to_wstring(Word());
    m_offset -= 2;
    return String();
  }
  void AlignToDword() { m_offset = (m_offset + 3) & ~std::size_t{3}; }
  void Skip(std::size_t count) {
    if (Has(count)) m_offset += count;
  }

 private:
  bool Has(std::size_t count) {
    if (m_offset + count <= m_bytes.size()) return true;
    m_failed = true;
    return false;
  }
  const std::vector<std::uint8_t>& m_bytes;
  std::size_t m_offset = 0;
  bool m_failed = false;
};

struct Control {
  std::uint32_t id;
  std::wstring windowClass;  // "#128" for the button ordinal 0x80, ...
  std::wstring text;
  int x, y, width, height;
  std::uint32_t style;
  std::uint32_t extendedStyle;
  bool operator==(const Control&) const = default;
};

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t unit : text) {
    out += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "\\u" + std::to_string(unit);
  }
  return out;
}

void PrintTo(const Control& c, std::ostream* out) {
  *out << "{id " << c.id << ", class " << Narrow(c.windowClass) << ", text " << Narrow(c.text) << ", at "
       << c.x << "," << c.y << " size " << c.width << "x" << c.height << ", style 0x" << std::hex << c.style
       << ", ex 0x" << c.extendedStyle << std::dec << "}";
}

struct DialogTemplate {
  bool extended = false;
  std::uint32_t style = 0, extendedStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::wstring menu, windowClass, title;
  int pointSize = 0;
  std::wstring typeface;
  std::vector<Control> controls;
};

std::wstring Ordinal(std::uint16_t value) { return L"#" + std::to_wstring(value); }

// Window class names are matched without regard to case, and the resource
// compiler stores them in capitals.
std::wstring ClassName(std::wstring name) {
  for (wchar_t& unit : name) {
    if (unit >= L'a' && unit <= L'z') unit = static_cast<wchar_t>(unit - L'a' + L'A');
  }
  return name;
}

// DLGTEMPLATEEX (version 1, signature 0xFFFF) or DLGTEMPLATE, with their
// items; each item starts on a four-byte boundary.
bool ParseDialog(const std::vector<std::uint8_t>& bytes, DialogTemplate* dialog) {
  Reader in(bytes);
  const std::uint16_t version = in.Word();
  const std::uint16_t signature = in.Word();
  dialog->extended = version == 1 && signature == 0xFFFF;
  if (dialog->extended) {
    in.Dword();  // help id
    dialog->extendedStyle = in.Dword();
    dialog->style = in.Dword();
  } else {
    dialog->style = static_cast<std::uint32_t>(version) | static_cast<std::uint32_t>(signature) << 16;
    dialog->extendedStyle = in.Dword();
  }
  const std::uint16_t count = in.Word();
  dialog->x = in.Short();
  dialog->y = in.Short();
  dialog->width = in.Short();
  dialog->height = in.Short();
  dialog->menu = in.NameOrOrdinal();
  dialog->windowClass = in.NameOrOrdinal();
  dialog->title = in.String();
  if (dialog->style & kDialogStyleSetFont) {
    dialog->pointSize = in.Word();
    if (dialog->extended) {
      in.Word();  // weight
      in.Byte();  // italic
      in.Byte();  // character set
    }
    dialog->typeface = in.String();
  }
  for (int i = 0; i < count && !in.Failed(); ++i) {
    in.AlignToDword();
    Control control{};
    if (dialog->extended) {
      in.Dword();  // help id
      control.extendedStyle = in.Dword();
      control.style = in.Dword();
    } else {
      control.style = in.Dword();
      control.extendedStyle = in.Dword();
    }
    control.x = in.Short();
    control.y = in.Short();
    control.width = in.Short();
    control.height = in.Short();
    control.id = dialog->extended ? in.Dword() : in.Word();
    control.windowClass = ClassName(in.NameOrOrdinal());
    control.text = in.NameOrOrdinal();
    in.Skip(in.Word());  // creation data
    dialog->controls.push_back(control);
  }
  return !in.Failed();
}

// Style bits, as the Windows headers define them.
constexpr std::uint32_t kPopup = 0x80000000, kChild = 0x40000000, kVisible = 0x10000000;
constexpr std::uint32_t kCaption = 0x00C00000, kBorder = 0x00800000, kSystemMenu = 0x00080000;
constexpr std::uint32_t kGroup = 0x00020000, kTabStop = 0x00010000, kMinimizeBox = 0x00020000;
constexpr std::uint32_t kModalFrame = 0x80, kFixedSystemFont = 0x08;
constexpr std::uint32_t kDefaultPushButton = 0x1, kIconStatic = 0x3, kNoPrefix = 0x80;
constexpr std::uint32_t kReportView = 0x1, kAlignLeft = 0x800, kApplicationWindow = 0x40000;

TEST_F(ProgramResources, MainDialogTemplate) {
  DialogTemplate dialog;
  ASSERT_TRUE(ParseDialog(Resource(RT_DIALOG, kMainDialog), &dialog));
  EXPECT_TRUE(dialog.extended);
  // 0x90CA00C0: pop-up, visible, caption, system menu, minimise box, modal
  // frame, font in the template; no maximise box, no sizing border.
  EXPECT_EQ(dialog.style, 0x90CA00C0u);
  EXPECT_EQ(dialog.style, kPopup | kVisible | kCaption | kSystemMenu | kMinimizeBox | kModalFrame |
                              kDialogStyleSetFont);
  EXPECT_EQ(dialog.extendedStyle, kApplicationWindow);
  EXPECT_EQ(std::make_pair(dialog.x, dialog.y), std::make_pair(0, 0));
  EXPECT_EQ(std::make_pair(dialog.width, dialog.height), std::make_pair(320, 200));
  EXPECT_EQ(dialog.menu, L"");
  EXPECT_EQ(dialog.windowClass, L"");
  EXPECT_EQ(dialog.title, L"Talu网络环境检测 2.0");
  EXPECT_EQ(dialog.pointSize, 9);
  EXPECT_EQ(dialog.typeface, L"宋体");
  // In tab order: re-check (the OK command, default button), exit (Cancel),
  // the report list.
  const std::vector<Control> expected = {
      {1, Ordinal(kButtonClass), L"重新检测", 55, 167, 50, 16,
       kChild | kVisible | kTabStop | kDefaultPushButton, 0},
      {2, Ordinal(kButtonClass), L"退出", 213, 167, 50, 16, kChild | kVisible | kTabStop, 0},
      {1000, ClassName(L"SysListView32"), L"", 7, 7, 306, 154,
       kChild | kVisible | kBorder | kTabStop | kReportView | kAlignLeft, 0},
  };
  EXPECT_EQ(dialog.controls, expected);
  EXPECT_EQ(expected[2].style, 0x50810801u);
}

TEST_F(ProgramResources, AboutBoxTemplate) {
  DialogTemplate dialog;
  ASSERT_TRUE(ParseDialog(Resource(RT_DIALOG, kAboutBox), &dialog));
  // 0x80C800C8: pop-up, caption, system menu, modal frame, font in the
  // template, fixed system font.
  EXPECT_EQ(dialog.style, 0x80C800C8u);
  EXPECT_EQ(dialog.style, kPopup | kCaption | kSystemMenu | kModalFrame | kDialogStyleSetFont |
                              kFixedSystemFont);
  EXPECT_EQ(std::make_pair(dialog.width, dialog.height), std::make_pair(235, 55));
  EXPECT_EQ(dialog.title, L"关于 TaluNetworkCheck");
  EXPECT_EQ(dialog.pointSize, 9);
  EXPECT_EQ(dialog.typeface, L"宋体");
  // Controls without an id carry 0xFFFF (IDC_STATIC) in the short form.
  const std::vector<Control> expected = {
      {0xFFFF, Ordinal(kStaticClass), Ordinal(kIcon), 11, 17, 20, 20, kChild | kVisible | kIconStatic, 0},
      {0xFFFF, Ordinal(kStaticClass), L"TaluNetworkCheck 1.0 版", 40, 10, 119, 8,
       kChild | kVisible | kGroup | kNoPrefix, 0},
      {0xFFFF, Ordinal(kStaticClass), L"Talu 网络环境检测工具", 40, 25, 119, 8, kChild | kVisible | kGroup, 0},
      {1, Ordinal(kButtonClass), L"确定", 178, 7, 50, 16,
       kChild | kVisible | kGroup | kTabStop | kDefaultPushButton, 0},
  };
  EXPECT_EQ(dialog.controls, expected);
}

TEST_F(ProgramResources, AboutEntryString) {
  // String n lives in block n / 16 + 1 as the (n % 16)-th of 16 counted texts.
  const std::vector<std::uint8_t> block = Resource(RT_STRING, kAboutEntry / 16 + 1);
  ASSERT_FALSE(block.empty());
  Reader in(block);
  std::wstring text;
  for (int index = 0; index <= kAboutEntry % 16; ++index) {
    const std::uint16_t length = in.Word();
    text.clear();
    for (int i = 0; i < length; ++i) text += static_cast<wchar_t>(in.Word());
  }
  ASSERT_FALSE(in.Failed());
  EXPECT_EQ(text, L"关于 TaluNetworkCheck(&A)...");
}

TEST_F(ProgramResources, IconInEverySizeAndDepth) {
  // GRPICONDIR: reserved, type 1, count; then 14-byte entries whose last
  // field names the RT_ICON resource holding the image.
  const std::vector<std::uint8_t> group = Resource(RT_GROUP_ICON, kIcon);
  Reader in(group);
  in.Word();
  EXPECT_EQ(in.Word(), 1);
  const std::uint16_t count = in.Word();
  std::set<std::pair<int, int>> images;  // size, bits per pixel
  for (int i = 0; i < count; ++i) {
    const int width = in.Byte();
    in.Skip(5);  // height, colour count, reserved, planes
    const int bits = in.Word();
    in.Dword();
    const std::uint16_t imageId = in.Word();
    ASSERT_FALSE(in.Failed());
    // The image itself must be what its entry says: a DIB of that width
    // (its height counts the mask too) and depth.
    const std::vector<std::uint8_t> image = Resource(RT_ICON, imageId);
    Reader header(image);
    EXPECT_EQ(header.Dword(), 40u) << "image " << imageId;
    EXPECT_EQ(static_cast<int>(header.Dword()), width);
    EXPECT_EQ(static_cast<int>(header.Dword()), 2 * width);
    header.Word();
    EXPECT_EQ(header.Word(), bits);
    images.insert({width, bits});
  }
  EXPECT_EQ(count, 14);
  const std::set<std::pair<int, int>> expected = {
      {16, 4},  {24, 4},  {32, 4},  {48, 4},  {16, 8},  {24, 8},  {32, 8},
      {48, 8},  {16, 32}, {24, 32}, {32, 32}, {48, 32}, {64, 32}, {128, 32},
  };
  EXPECT_EQ(images, expected);
}

class VersionBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = ProgramPath();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    m_block.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, m_block.data()));
  }
  bool Query(const wchar_t* name, void** value, UINT* length) {
    return VerQueryValueW(m_block.data(), name, value, length) != FALSE;
  }
  std::wstring Text(const std::wstring& field) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring name = L"\\StringFileInfo\\080403a8\\" + field;
    if (!Query(name.c_str(), &value, &length) || length == 0) return L"(missing)";
    return static_cast<const wchar_t*>(value);
  }
  std::vector<std::uint8_t> m_block;
};

TEST_F(VersionBlock, NumbersAndLanguage) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(Query(L"\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  // 2.0.0.1: major and minor in the high double word, build and revision in the low.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  ASSERT_TRUE(Query(L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  const auto* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], 0x0804);  // Chinese (Simplified, PRC)
  EXPECT_EQ(translation[1], 936);     // its code page
}

TEST_F(VersionBlock, Texts) {
  const std::pair<const wchar_t*, const wchar_t*> fields[] = {
      {L"FileVersion", L"2.0.0.1"},
      {L"ProductVersion", L"2.0.0.1"},
      {L"FileDescription", L"Talu网络环境检测"},
      {L"ProductName", L"Talu网络环境检测"},
      {L"InternalName", L"TaluNetworkCheck.exe"},
      {L"OriginalFilename", L"TaluNetworkCheck.exe"},
  };
  for (const auto& [field, expected] : fields) EXPECT_EQ(Text(field), expected) << field;
}

TEST_F(ProgramResources, ManifestAsksForCommonControlsSix) {
  // The process's manifest is resource 1 of type 24.
  const std::vector<std::uint8_t> bytes = Resource(MAKEINTRESOURCEW(24), 1);
  ASSERT_FALSE(bytes.empty());
  const std::string manifest(bytes.begin(), bytes.end());
  const std::size_t dependency = manifest.find("<dependentAssembly>");
  ASSERT_NE(dependency, std::string::npos);
  const std::size_t begin = manifest.find("<assemblyIdentity", dependency);
  const std::size_t end = manifest.find("/>", begin);
  ASSERT_NE(end, std::string::npos);
  const std::string identity = manifest.substr(begin, end - begin);
  const std::string architecture = sizeof(void*) == 8 ? "amd64" : "X86";
  for (const std::string& attribute :
       {std::string("type=\"win32\""), std::string("name=\"Microsoft.Windows.Common-Controls\""),
        std::string("version=\"6.0.0.0\""), "processorArchitecture=\"" + architecture + "\"",
        std::string("publicKeyToken=\"6595b64144ccf1df\"")}) {
    EXPECT_NE(identity.find(attribute), std::string::npos) << attribute << " in " << identity;
  }
}

}  // namespace
