// The workbook's ZIP writer, read back by a reader that is not ours
// (Python's zipfile, which checks every entry's checksum).
#include "platform/spreadsheet/xlsx/zip_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace velmora::xlsx {
namespace {

// Past 65,534 entries the archive needs its 64-bit end records; a part fed
// in pieces reads back as the whole it was.
TEST(ZipWriter, ManyEntriesAndAPartFedInPiecesReadBack) {
  testing::TempTree tree;
  const std::string path = tree.Path("many.zip");
  std::ofstream file(path, std::ios::binary);
  ZipWriter zip(
      [&](std::string_view bytes) {
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return SysError::Ok();
      },
      3);
  constexpr int kEntries = 70000;
  for (int i = 0; i < kEntries; ++i) {
    ASSERT_FALSE(zip.Add("e/" + std::to_string(i) + ".txt", "entry " + std::to_string(i)));
  }
  std::string whole;
  for (int i = 0; whole.size() < (3u << 20); ++i) {
    whole += "<row r=\"" + std::to_string(i) + "\">" + std::to_string(i * 7919 % 100003) + "</row>";
  }
  ASSERT_FALSE(zip.Begin("big.xml"));
  for (std::size_t at = 0; at < whole.size(); at += 7000) {
    ASSERT_FALSE(zip.Feed(std::string_view(whole).substr(at, 7000)));
  }
  ASSERT_FALSE(zip.End());
  ASSERT_FALSE(zip.Add("empty", ""));
  ASSERT_FALSE(zip.Finish());
  file.close();
  std::ofstream(tree.Path("big.xml"), std::ios::binary) << whole;

  // zipfile reads on past a count that does not fit, so the end records
  // are checked by hand too: the 32-bit count saturated, the 64-bit record
  // where its locator says, with the whole count.
  const char* kCheck = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(len(z.namelist()), z.testzip(), z.read('e/0.txt').decode(), z.read('e/69999.txt').decode(),
      z.read('big.xml') == open(sys.argv[2], 'rb').read(), len(z.read('empty')))
data = open(sys.argv[1], 'rb').read()
end = data.rfind(b'PK\x05\x06')
locator = end - 20
record = int.from_bytes(data[locator + 8:locator + 16], 'little')
print(data[locator:locator + 4] == b'PK\x06\x07', data[record:record + 4] == b'PK\x06\x06',
      int.from_bytes(data[end + 10:end + 12], 'little'),
      int.from_bytes(data[record + 32:record + 40], 'little'))
)";
  testing::ProgramRun read =
      testing::RunArgv({"/usr/bin/python3", "-c", kCheck, path, tree.Path("big.xml")});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "70002 None entry 0 entry 69999 True 0\nTrue True 65535 70002\n");
}

// A part that goes out as it is compressed, its header set afterwards, gives
// the very bytes of the same part held whole, whether its header is still
// buffered when it ends or was handed out long before.
TEST(ZipWriter, AStreamedPartGivesTheBytesOfAPartHeldWhole) {
  std::string xml;
  for (unsigned i = 0; xml.size() < (5u << 20); i = i * 1103515245 + 12345) {
    xml += "<c r=\"A" + std::to_string(i % 99991) + "\"><v>" + std::to_string(i >> 7) + "</v></c>";
  }
  for (const std::size_t size : {std::size_t{100}, xml.size()}) {
    const std::string_view part = std::string_view(xml).substr(0, size);
    auto write = [&](bool streamed) {
      std::string archive;
      std::size_t patches = 0;
      ZipWriter zip(
          [&](std::string_view bytes) {
            archive.append(bytes);
            return SysError::Ok();
          },
          3,
          [&](std::uint64_t at, std::string_view bytes) {
            ++patches;
            archive.replace(at, bytes.size(), bytes);
            return SysError::Ok();
          });
      EXPECT_FALSE(zip.Add("first.xml", "<a/>"));
      EXPECT_FALSE(streamed ? zip.BeginStreamed("sheet.xml") : zip.Begin("sheet.xml"));
      for (std::size_t at = 0; at < part.size(); at += 256 * 1024) {
        EXPECT_FALSE(zip.Feed(part.substr(at, 256 * 1024)));
      }
      EXPECT_FALSE(zip.End());
      EXPECT_FALSE(zip.Add("last.xml", "<b/>"));
      EXPECT_FALSE(zip.Finish());
      // Only a header handed out already is set through the patch.
      EXPECT_EQ(patches, streamed && size > 1000 ? 1u : 0u) << size;
      return archive;
    };
    const std::string held = write(false);
    EXPECT_EQ(write(true), held) << size;
    // And a reader that checks every checksum reads it back.
    testing::TempTree tree;
    std::ofstream(tree.Path("a.zip"), std::ios::binary) << held;
    std::ofstream(tree.Path("part"), std::ios::binary) << part;
    const char* kCheck = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(z.testzip(), z.read('sheet.xml') == open(sys.argv[2], 'rb').read())
)";
    testing::ProgramRun read =
        testing::RunArgv({"/usr/bin/python3", "-c", kCheck, tree.Path("a.zip"), tree.Path("part")});
    EXPECT_EQ(read.out, "None True\n") << read.err;
  }
}

// The first failure of the output stops the archive: that call and every
// later one report it.
TEST(ZipWriter, AFailingOutputStopsTheArchive) {
  std::size_t taken = 0;
  ZipWriter zip(
      [&](std::string_view bytes) {
        if (taken + bytes.size() > 100000) return SysError::Of(ENOSPC, "out");
        taken += bytes.size();
        return SysError::Ok();
      },
      3);
  std::string noise;
  for (unsigned i = 0; noise.size() < 400000; i = i * 1103515245 + 12345) {
    noise += static_cast<char>(i >> 16);
  }
  SysError error;
  for (int i = 0; i < 20 && !error; ++i) error = zip.Add("n" + std::to_string(i), noise);
  EXPECT_EQ(error.error, ENOSPC);
  EXPECT_EQ(zip.Add("later", "x").error, ENOSPC);
  EXPECT_EQ(zip.Finish().error, ENOSPC);
  EXPECT_LE(taken, 100000u);
}

}  // namespace
}  // namespace velmora::xlsx
