/*
 * Checks that unescaping turns well-formed references into characters and keeps malformed ones as
 * written, and that it undoes escaping.
 */
#include "config/XmlEscapes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace tcv {
namespace {

TEST(XmlEscapesTest, UnescapesEntitiesAndCharacterReferences) {
  struct Case {
    std::u16string escaped;
    std::u16string plain;
  };
  // A reference to zero, a surrogate (D800 to DFFF) or a value above 10FFFF stays as text, as does
  // one without digits or semicolon.
  const Case cases[] = {
      {u"&amp;&lt;&gt;&quot;&apos;", u"&<>\"'"},
      {u"&#65;&#x42;&#X43;&#x4a;", u"ABCJ"},
      {u"&#00000065;", u"A"},              // eight digits are a reference
      {u"&#000000065;", u"&#000000065;"},  // nine are not
      {u"&#x1F600;", u"\U0001F600"},
      {u"&#x10FFFF;", u"\U0010FFFF"},
      {u"&#x110000;", u"&#x110000;"},
      {u"&#0;&#xD800;&#xDFFF;", u"&#0;&#xD800;&#xDFFF;"},
      {u"&#;&#x;&#xG;&#1a;&#12", u"&#;&#x;&#xG;&#1a;&#12"},
      {u"&nbsp;&amp&am", u"&nbsp;&amp&am"},
      {u"&&amp;&", u"&&&"},
      {u"&#92;&#x5c;", u"\\\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeXml(c.escaped), c.plain) << Utf16ToUtf8(c.escaped);
}

TEST(XmlEscapesTest, EscapedPathReadsBackUnchanged) {
  // The path already holds text that looks escaped: "&#65;" must become "&amp;#65;", so that a
  // single unescaping gives back "&#65;" and not "A".
  const std::u16string path = u"D:\\maps\\Tom & Jerry <1> &amp; &#65;.cache";
  EXPECT_EQ(EscapeXml(path), u"D:\\maps\\Tom &amp; Jerry &lt;1&gt; &amp;amp; &amp;#65;.cache");
  EXPECT_EQ(UnescapeXml(EscapeXml(path)), path);
}

}  // namespace
}  // namespace tcv
