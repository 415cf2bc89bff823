// Names that mean something to HTML or to a link, in both pages: the page
// must show them as text and link to the very file, so & < > " become
// entities everywhere a name or path is written, and % # ? \ TAB and a
// blank at the end of a link target are percent-escaped.
#include <gtest/gtest.h>

#include "faults/fault_support.h"
#include "output/html_page.h"
#include "support/temp_tree.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::TempTree;

TEST(PageNames, EveryMarkupAndLinkCharacterEscapedInBothPages) {
  TempTree tree;
  const std::string folder_name = "q&<>\"'%#?";
  const std::string folder = tree.MakeFolder(folder_name);
  tree.MakeFile(folder_name + "/a&b<c>d\"e'f%g#h?i.htm");
  tree.MakeFile(folder_name + "/back\\slash\ttab.htm");
  tree.MakeFile(folder_name + "/end.htm ");

  const std::string text = tree.root() + "/q&amp;&lt;&gt;&quot;'%#?";
  const std::string target = tree.root() + "/q&amp;&lt;&gt;&quot;'%25%23%3F";
  struct Link {
    std::string target;
    std::string text;
  };
  const std::vector<Link> links = {
      {target + "/a&amp;b&lt;c&gt;d&quot;e'f%25g%23h%3Fi.htm",
       "a&amp;b&lt;c&gt;d&quot;e'f%g#h?i.htm"},
      {target + "/back%5Cslash%09tab.htm", "back\\slash\ttab.htm"},
      {target + "/end.htm%20", "end.htm "},
  };
  const std::string head = "<html><head><title> Quillet(" + text +
                           ")</title></head>\r\n<body bgcolor=#FFFFFF><p >" + text +
                           "</P></TD>\r\n<!MyLink Start Position>\r\n";
  const std::string tail =
      "<FONT size=-2><BR>from Quillet Application</P></FONT>\r\n</body></html>\r\n";

  Session session;
  testing::StartSession(session, folder);
  ASSERT_EQ(MakeFolderPage(session, tree.Path("folder.html")), "");
  std::string folder_page = head;
  for (const Link& link : links)
    folder_page += "<A href=\" " + link.target + " \">" + link.text + "</A><BR>\r\n";
  EXPECT_EQ(ReadBytes(tree.Path("folder.html")), folder_page + tail);

  ASSERT_EQ(MakeTreePage(session, tree.Path("tree.html")), "");
  std::string tree_page =
      head + "<HR>\r\nq&amp;&lt;&gt;&quot;'%#?     <FONT size=-2>(" + text + ")</FONT><BR>\r\n";
  for (const Link& link : links)
    tree_page += "<A href= \" " + link.target + " \">" + link.text + "</A><BR>\r\n";
  EXPECT_EQ(ReadBytes(tree.Path("tree.html")), tree_page + "<HR>\r\n" + tail);
  EXPECT_TRUE(session.skips.empty());
}

}  // namespace
}  // namespace velmora
