/*
 * Checks how text is made fit for an HTML page: escaping it, filtering its tags under a policy,
 * and judging web and mail links. Most tests are tables of input and expected bytes, many with
 * CP932 characters whose second byte looks like ASCII. For the strictest filtering of markup two
 * measures are combined: kInjections gives exact results, which are also fed back as input, while
 * ExpectNoActiveContent parses any output with its own lists of tags, attributes and address
 * schemes. The link tests call functions that change their argument, so they compare both the
 * verdict and the text left behind.
 */
#include "common/html_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp932.h"

namespace cubbet {
namespace {

using namespace cubbet::literals;
using namespace std::string_literals;

// Shows a CP932 text readably in a failure message; bytes that do not convert are shown as they are.
std::string Shown(const std::string& text) {
  // The test data holds lead bytes without a trail byte. A conversion that throws must not end the
  // test in place of the report on the check.
  try {
    return Cp932ToUtf8(text);
  } catch (...) {
    return text;
  }
}

// Converts ASCII letters only, independent of the locale. It works byte by byte, so a trail byte
// in the range of the capitals changes too: 83 41 becomes 83 61. The results therefore serve for
// comparison, never as text to show.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// The tables below rely on these bytes: code that looked at single bytes would take the second
// half of such a character for a backslash, a letter or an "@".
TEST(HtmlFiltersTest, DoubleByteLiteralsHaveTheTrailBytesUnderTest) {
  EXPECT_EQ("\x83\x5C", "ソ"_sj);  // trail byte: backslash
  EXPECT_EQ("\x83\x41", "ア"_sj);  // trail byte: "A"
  EXPECT_EQ("\x81\x40", "　"_sj);  // trail byte: "@"
  EXPECT_EQ("\x95\x5C", "表"_sj);
}

// The six are "<", ">", "&", both quotes and the blank. Tabs, line ends and control characters
// pass unchanged. Text is not searched for existing references, so "&amp;" becomes "&amp;amp;" and
// the page shows exactly what was typed.
TEST(HtmlFiltersTest, EscapeHtmlReplacesTheSixCharactersOnly) {
  const std::string lone = "\x83";  // a lead byte without a trail byte stands alone
  // The cases with a lone lead byte show that it does not swallow its successor: "<" and the
  // double quote are no valid trail bytes, so they are escaped as usual.
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"", ""},
      {"a b", "a&nbsp;b"},
      {"<&>", "&lt;&amp;&gt;"},
      {"\"'", "&quot;&#39;"},
      {"  x  ", "&nbsp;&nbsp;x&nbsp;&nbsp;"},
      {"a\r\n\tb\x01", "a\r\n\tb\x01"},
      {"&amp;", "&amp;amp;"},
      {"日本語のテキスト"_sj, "日本語のテキスト"_sj},
      {"ソア表"_sj, "ソア表"_sj},
      {"ソ<ア>表 \"ソ\""_sj, "ソ&lt;ア&gt;表&nbsp;&quot;ソ&quot;"_sj},
      {"ｱｲｳ ｴｵ"_sj, "ｱｲｳ&nbsp;ｴｵ"_sj},
      {lone + "<b>", lone + "&lt;b&gt;"},
      {lone + "\"", lone + "&quot;"},
      {"a" + lone, "a" + lone},
  };
  for (const auto& c : cases) EXPECT_EQ(c.escaped, EscapeHtml(c.text)) << Shown(c.text);
}

// The place defaults to text, so it has to be named here. In a value "&nbsp;" would stand for a
// no-break space, and "My Box" would no longer be the same value.
TEST(HtmlFiltersTest, InsideAnAttributeValueABlankStaysABlank) {
  const std::string lone = "\x83";
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"My Box", "My Box"},
      {"  x  ", "  x  "},
      {"<a b=\"c\">&'", "&lt;a b=&quot;c&quot;&gt;&amp;&#39;"},
      {"ソ 表"_sj, "ソ 表"_sj},
      {lone + " \"", lone + " &quot;"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.escaped, EscapeHtml(c.text, HtmlPlace::AttributeValue)) << Shown(c.text);
}

TEST(HtmlFiltersTest, AppendedEscapingLeavesWhatThePageHoldsAsItIs) {
  // Markup already written, ending in a lone lead byte: none of it is escaped again or read with the
  // appended text.
  const std::string written = "<B CLASS=\"x\">\x83";
  const std::string lone = "\x83";
  // The two result columns differ only where the text holds a blank: "a\"b'c d" keeps it in an
  // attribute and gets "&nbsp;" in running text.
  const struct {
    std::string text;
    std::string inText;
    std::string inAttribute;
  } cases[] = {
      {"", "", ""},
      {"plain", "plain", "plain"},
      {"<", "&lt;", "&lt;"},
      {"<>&", "&lt;&gt;&amp;", "&lt;&gt;&amp;"},
      {"a\"b'c d", "a&quot;b&#39;c&nbsp;d", "a&quot;b&#39;c d"},
      {" lead and tail ", "&nbsp;lead&nbsp;and&nbsp;tail&nbsp;", " lead and tail "},
      {"ソ<表>ア"_sj, "ソ&lt;表&gt;ア"_sj, "ソ&lt;表&gt;ア"_sj},
      {"箱 ２番"_sj, "箱&nbsp;２番"_sj, "箱 ２番"_sj},
      {lone + "<b>" + lone, lone + "&lt;b&gt;" + lone, lone + "&lt;b&gt;" + lone},
  };
  for (const auto& c : cases) {
    for (const auto& [place, escaped] :
         {std::pair{HtmlPlace::Text, c.inText}, std::pair{HtmlPlace::AttributeValue, c.inAttribute}}) {
      // Each combination starts from the same page, since the function appends to the string it is
      // given.
      std::string page = written;
      AppendEscapedHtml(page, c.text, place);
      EXPECT_EQ(page, written + escaped) << Shown(c.text);
    }
  }
}

TEST(HtmlFiltersTest, EachPolicyTreatsTheTextAsDescribed) {
  // kNoTagAllowed escapes the text like EscapeHtml, blanks included, and the bare 7 gives the same
  // form of result. kActiveContentForbidden escapes just the "<" of a refused tag and leaves its
  // ">" alone. Script, object, embed and applet also get their name in capitals, and the beginning
  // of the name is enough: "<scripting>" becomes "&lt;SCRIPTing>". A "<" followed by a blank opens
  // no tag and stays.
  const struct {
    std::uint8_t policy;
    std::string text;
    std::string filtered;
  } cases[] = {
      {kAllTagsAllowed, "<script>alert(1)</script><b onclick=x>太字</b>"_sj,
       "<script>alert(1)</script><b onclick=x>太字</b>"_sj},
      {kNoTagAllowed, "<b>太字</b> & 'x'"_sj, "&lt;b&gt;太字&lt;/b&gt;&nbsp;&amp;&nbsp;&#39;x&#39;"_sj},
      {7, "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {kActiveContentForbidden, "", ""},
      {kActiveContentForbidden, R"(<ScRiPt type="text/javascript">alert(1)</sCrIpT>)",
       R"(&lt;SCRIPT type="text/javascript">alert(1)&lt;/SCRIPT>)"},
      {kActiveContentForbidden, "<script language=vbs>", "&lt;SCRIPT language=vbs>"},
      {kActiveContentForbidden, "<object data=\"x.swf\"></object>", "&lt;OBJECT data=\"x.swf\">&lt;/OBJECT>"},
      {kActiveContentForbidden, "<Embed src=x.swf></eMbed>", "&lt;EMBED src=x.swf>&lt;/EMBED>"},
      {kActiveContentForbidden, "<applet code=A.class></APPLET>", "&lt;APPLET code=A.class>&lt;/APPLET>"},
      {kActiveContentForbidden, "<scripting>", "&lt;SCRIPTing>"},
      {kActiveContentForbidden, "<b>bold</b>", "<b>bold</b>"},
      {kActiveContentForbidden, "< script>alert(1)< /script>", "< script>alert(1)< /script>"},
      {kActiveContentForbidden, "ソ<script>ア</script>表"_sj, "ソ&lt;SCRIPT>ア&lt;/SCRIPT>表"_sj},
      {kActiveContentForbidden, "1 < 2 && 3 > 2", "1 < 2 && 3 > 2"},
  };
  for (const auto& c : cases) {
    // The policy is a std::uint8_t, which a stream would print as a character without the
    // conversion.
    EXPECT_EQ(c.filtered, FilterHtmlTags(c.text, c.policy)) << int(c.policy) << ": " << Shown(c.text);
  }
}

// A tag that is kept is written anew: names keep their case, values get double quotes, "<br/>"
// becomes "<br>", and attributes such as target are dropped. References in values are not doubled:
// "a=1&b=2&amp;c=3" comes out with "&amp;" in both places. The bytes of double-byte characters
// pass unchanged.
TEST(HtmlFiltersTest, HarmlessFormattingSurvives) {
  const struct {
    std::string text;
    std::string filtered;
  } cases[] = {
      {"<b>太字</b><i>斜体</i><u>下線</u><s>x</s><em>e</em><strong>s</strong>"_sj,
       "<b>太字</b><i>斜体</i><u>下線</u><s>x</s><em>e</em><strong>s</strong>"_sj},
      {"<FONT COLOR=\"#FF0000\">赤</FONT>"_sj, "<FONT COLOR=\"#FF0000\">赤</FONT>"_sj},
      {"<font color=red size=+1 face='ＭＳ ゴシック'>ソ</font>"_sj,
       "<font color=\"red\" size=\"+1\" face=\"ＭＳ ゴシック\">ソ</font>"_sj},
      {"<a href=\"http://www.example.jp/\">リンク</a>"_sj, "<a href=\"http://www.example.jp/\">リンク</a>"_sj},
      {"<a href=\"https://example.jp/?a=1&b=2&amp;c=3\">x</a>",
       "<a href=\"https://example.jp/?a=1&amp;b=2&amp;c=3\">x</a>"},
      {"<a href=\"mailto:taro@example.jp\" title=\"表\">taro</a>"_sj,
       "<a href=\"mailto:taro@example.jp\" title=\"表\">taro</a>"_sj},
      {"<a href=\"../index.html\">戻る</a><a href=\"#top\">上へ</a>"_sj,
       "<a href=\"../index.html\">戻る</a><a href=\"#top\">上へ</a>"_sj},
      {"<img src=\"images/photo.jpg\" alt=写真 width=100 height='80' border=0>"_sj,
       "<img src=\"images/photo.jpg\" alt=\"写真\" width=\"100\" height=\"80\" border=\"0\">"_sj},
      {"<img src=表.jpg alt=\"ア\">"_sj, "<img src=\"表.jpg\" alt=\"ア\">"_sj},
      {"<br><br/><br />", "<br><br><br>"},
      {"<table border=1 bgcolor=#FFFFCC><tr><td align=center valign=top>ソ</td></tr></table>"_sj,
       "<table border=\"1\" bgcolor=\"#FFFFCC\"><tr><td align=\"center\" valign=\"top\">ソ</td></tr></table>"_sj},
      {"<p align=\"right\">ア</p><hr><h1>見出し</h1><pre>a  b</pre><marquee>流れる</marquee>"_sj,
       "<p align=\"right\">ア</p><hr><h1>見出し</h1><pre>a  b</pre><marquee>流れる</marquee>"_sj},
      {"<ul><li>一</li></ul><blockquote><center><big>x</big></center></blockquote>"_sj,
       "<ul><li>一</li></ul><blockquote><center><big>x</big></center></blockquote>"_sj},
      {"<a href=\"x\" target=\"_blank\" name=n>y</a>", "<a href=\"x\">y</a>"},
      {"<a href=\" http://example.jp/\t\">y</a><a href=\"HTTPS://x.jp\">z</a>",
       "<a href=\" http://example.jp/\t\">y</a><a href=\"HTTPS://x.jp\">z</a>"},
      {"<a title=\"&quot;引用&quot; &lt;x&gt;\">y</a>"_sj, "<a title=\"&quot;引用&quot; &lt;x&gt;\">y</a>"_sj},
      // A lead byte without its trail byte reads as U+FFFD: written as it stands, it would take the
      // "@" that its reference resolves to for its trail byte.
      {"<b title=\"\x81&#64;\x9F\">x</b>", "<b title=\"&#65533;@&#65533;\">x</b>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.filtered, FilterHtmlTags(c.text, kActiveContentForbidden)) << Shown(c.text);
  }
}

// Script-injection vectors and what the filter makes of them.
const struct {
  // A std::string, because some inputs contain a NUL byte. Those are written with the s suffix,
  // which keeps the length; a plain literal would end at the NUL.
  std::string text;
  // A permitted tag loses the attributes that are refused, and an address with a refused scheme
  // goes together with its attribute. Any other tag stays visible as text through its escaped "<",
  // as does a tag that is never closed. Of two href attributes the first counts. Each value here
  // must also pass through the filter unchanged, because a later test uses it as input.
  std::string filtered;
} kInjections[] = {
    {"<img src=x onerror=alert(1)>", "<img src=\"x\">"},
    {"<svg/onload=alert(1)>", "&lt;svg/onload=alert(1)>"},
    {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
    {"<a href='JaVaScRiPt:alert(1)'>x</a>", "<a>x</a>"},
    {"<a href=javascript:alert(1)>x</a>", "<a>x</a>"},
    {"<a/href = \"javascript:alert(1)\">x</a>", "<a>x</a>"},
    {"<a href=\"&#106;avascript:alert(1)\">x</a>", "<a>x</a>"},
    {"<a href=\"&#0000106&#0000097&#0000118&#0000097&#0000115&#0000099&#0000114&#0000105&#0000112&#0000116"
     "&#58alert(1)\">",
     "<a>"},
    {"<a href=\"&#x6A;&#x61;&#x76;&#x61;&#x73;&#x63;&#x72;&#x69;&#x70;&#x74;&#x3A;alert(1)\">", "<a>"},
    {"<a href=\"jav&#x09;ascript:alert(1)\">", "<a>"},
    {"<a href=\"jav\tascript:alert(1)\">", "<a>"},
    {"<a href=\" &#14;  java\nscript:alert(1)\">", "<a>"},
    {"<a href=\"java\0script:alert(1)\">"s, "<a>"},
    // A NUL reads as U+FFFD, which no scheme holds; it is not left out of the scheme like a blank.
    {"<a href=\"mail\0to:taro@example.jp\">x</a>"s, "<a>x</a>"},
    {"<a href=\"javascript&colon;alert(1)\">x</a>", "<a href=\"javascript&amp;colon;alert(1)\">x</a>"},
    {"<a href=\"vbscript:msgbox(1)\">", "<a>"},
    {"<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">x</a>", "<a>x</a>"},
    {"<a href=\"http://ok.example/\" href=\"javascript:alert(1)\">", "<a href=\"http://ok.example/\">"},
    {"<a href=\"http://x\"onclick=\"alert(1)\">", "<a href=\"http://x\">"},
    {"<img src=\"x:alert(1)\" onerror=\"eval(src)\">", "<img>"},
    {"<img src=`javascript:alert(1)`>", "<img>"},
    {"<a href=\"&#x6Aavascript:alert(1)\">x</a>", "<a>x</a>"},
    {"<a href=\"C:\\x.html\">x</a>", "<a>x</a>"},
    {"<img src=\"http://example.jp/a.gif\" / onerror=alert(1)>", "<img src=\"http://example.jp/a.gif\">"},
    {"<img dynsrc=\"javascript:alert(1)\" lowsrc=javascript:alert(1)>", "<img>"},
    {"<b onmouseover=alert(1)>x</b>", "<b>x</b>"},
    {"<B/ONCLICK=\"alert(1)\">", "<B>"},
    {"<b\tonclick=alert(1)>", "<b>"},
    {"<font color=\"red\" onmouseover='alert(1)'>", "<font color=\"red\">"},
    {"<marquee onstart=alert(1)>", "<marquee>"},
    {"</a onclick=alert(1)>", "</a>"},
    {"<div style=\"width:expression(alert(1))\">x</div>", "<div>x</div>"},
    {"<div style=\"background-image:url(javascript:alert(1))\">", "<div>"},
    {"<span style=behavior:url(x.htc)>", "<span>"},
    {"<table background=\"javascript:alert(1)\"><td background=javascript:alert(1)>", "<table><td>"},
    {"<b title=\"<script>alert(1)</script>\">", "<b title=\"&lt;SCRIPT&gt;alert(1)&lt;/SCRIPT&gt;\">"},
    {"<a href=\"x\" title='He said \"hi\" & left'>", "<a href=\"x\" title=\"He said &quot;hi&quot; &amp; left\">"},
    {"<br size=\"&{alert(1)}\">", "<br size=\"&amp;{alert(1)}\">"},
    {"<IMG \"\"\"><SCRIPT>alert(\"XSS\")</SCRIPT>\">", "<IMG>&lt;SCRIPT>alert(\"XSS\")&lt;/SCRIPT>\">"},
    {"<<script>alert(1)//<</script>", "&lt;&lt;SCRIPT>alert(1)//&lt;&lt;/SCRIPT>"},
    {"<scr\0ipt>alert(1)</scr\0ipt>"s, "&lt;scr\0ipt>alert(1)&lt;/scr\0ipt>"s},
    {"<\0script>alert(1)"s, "&lt;\0script>alert(1)"s},
    {"<iframe src=\"javascript:alert(1)\"></iframe>", "&lt;iframe src=\"javascript:alert(1)\">&lt;/iframe>"},
    {"<style>body{background:url(\"javascript:alert(1)\")}</style>",
     "&lt;style>body{background:url(\"javascript:alert(1)\")}&lt;/style>"},
    {"<base href=\"javascript:alert(1)//\">", "&lt;base href=\"javascript:alert(1)//\">"},
    {"<!--<img src=\"--><img src=x onerror=alert(1)//\">",
     "&lt;!--<img src=\"--&gt;&lt;img src=x onerror=alert(1)//\">"},
    {"<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>",
     "&lt;math>&lt;mtext><table>&lt;mglyph>&lt;style><img src=\"x\">"},
    {"<img src=\"a.gif\" alt=\"x", "&lt;img src=\"a.gif\" alt=\"x"},
    {"<img src=a.gif onerror=alert(1)", "&lt;img src=a.gif onerror=alert(1)"},
    {"<b", "&lt;b"},
    {"x<", "x&lt;"},
    {"\x83<script>alert(1)</script>", "\x83&lt;SCRIPT>alert(1)&lt;/SCRIPT>"},
    {"\x83<img src=x onerror=alert(1)>", "\x83<img src=\"x\">"},
    {"<img src=\"ソ\" alt=\"ア\" onerror=alert(1)>"_sj, "<img src=\"ソ\" alt=\"ア\">"_sj},
};

// Further vectors whose only requirement is that no active content remains.
const std::string kMoreInjections[] = {
    "<object data=\"javascript:alert(1)\"></object>",
    "<embed src=\"javascript:alert(1)\">",
    "<applet code=\"X.class\"></applet>",
    "<form action=\"javascript:alert(1)\"><input type=submit><button formaction=javascript:alert(1)>",
    "<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">",
    "<link rel=\"stylesheet\" href=\"javascript:alert(1)\">",
    "<body onload=alert(1)>",
    "<video><source onerror=\"alert(1)\">",
    "<details open ontoggle=alert(1)>",
    "<x onclick=alert(1)>click",
    "<?xml-stylesheet href=\"javascript:alert(1)\"?>",
    "<![CDATA[<script>alert(1)</script>]]>",
    "<frameset><frame src=\"javascript:alert(1)\"></frameset>",
    "<bgsound src=\"javascript:alert(1)\">",
    "<textarea><img src=x onerror=alert(1)></textarea>",
    "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">",
    "<a href=\"javas&#99;ript:alert(1)\"><img src=\"&#x20;javascript:alert(1)\">",
    "<a href=\"&#1;javascript:alert(1)\">",
    "<a href=\"\x01javascript:alert(1)\">",
    "<a href=\"javascript\x7f:alert(1)\">",
    "<a href=\"http://x\" style=\"x:expression(alert(1))\" onfocus=alert(1) autofocus>",
    "<img src=x:x onerror=alert(1)//>",
    "<img src=x onerror=\"&#97;lert(1)\">",
    "<table><td onmouseover=alert(1)>",
    "<img src=\"javascript:alert(1)\"/onerror=alert(1)>",
    "<a href=\"java\rscript:alert(1)\">",
    "<a href=\"  JAVASCRIPT:alert(1)\">",
    "<div id=x><svg><animate onbegin=alert(1) attributeName=x>",
    "<a href=\"mhtml:x\"><a href=\"livescript:alert(1)\"><a href=\"file:///etc/passwd\">",
    "<b>\x83<scr\x83ipt>",
    "<a href=\"javascript:alert(1)\"",
    "<img src=\"x\" onerror=alert(1)//",
};

// Resolves the character references that the filter writes into attribute values; a character
// outside ASCII becomes "?".
std::string ResolveReferences(const std::string& value) {
  // The semicolon is required, and names outside this list are left as they stand. The object is
  // static so that the expression is built only once.
  static const std::regex kReference(R"(&(#[0-9]+|#[xX][0-9A-Fa-f]+|amp|quot|lt|gt|apos);)");
  std::string resolved;
  // Marks the end of the last reference handled; the text from here to the next match is copied as
  // it is.
  auto begin = value.cbegin();
  for (std::sregex_iterator it(value.begin(), value.end(), kReference), end; it != end; ++it) {
    resolved.append(begin, (*it)[0].first);
    const std::string name = (*it)[1];
    unsigned long codePoint = 0;
    if (name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      // The digits start after "#" or after "#x": "#39" gives 39, and "#x6A" gives 106, the letter
      // "j".
      codePoint = hex ? std::stoul(name.substr(2), nullptr, 16) : std::stoul(name.substr(1));
    } else {
      // The expression admits five names, so what remains after the four comparisons is apos.
      codePoint = name == "amp" ? '&' : name == "quot" ? '"' : name == "lt" ? '<' : name == "gt" ? '>' : '\'';
    }
    // The "?" is no character of a scheme in kScheme, so a replaced character cannot complete one.
    resolved += codePoint < 0x80 ? static_cast<char>(codePoint) : '?';
    begin = (*it)[0].second;
  }
  // Copies the rest, or the whole value if it had no reference. Resolved text is not searched
  // again: "&amp;#106;" yields "&#106;" and not "j", just as a browser reads it once.
  resolved.append(begin, value.cend());
  return resolved;
}

// Every "<" of the output is followed by a blank or begins a tag written as <name attr="value" ...>,
// a formatting tag with harmless attributes only, whose addresses are web or mail addresses or have
// no scheme.
void ExpectNoActiveContent(const std::string& text, const std::string& output) {
  // Kept separately from the filter, so a tag that the filter newly lets through fails here until
  // it is added. Entries are in lower case, because names pass through Lower() before the lookup.
  static const std::set<std::string> kFormattingTags = {
      "b",  "i",   "u",          "s",      "em",  "strong", "font",    "br",     "p",  "div",  "span",
      "hr", "pre", "blockquote", "center", "big", "small",  "sub",     "sup",    "tt", "code", "ul",
      "ol", "li",  "dl",         "dt",     "dd",  "table",  "caption", "tr",     "td", "th",   "h1",
      "h2", "h3",  "h4",         "h5",     "h6",  "a",      "img",     "marquee"};
  static const std::set<std::string> kHarmlessAttributes = {"colour", "color", "size",   "face",   "align",
                                                            "valign", "width", "height", "border", "bgcolor",
                                                            "alt",    "title", "href",   "src"};
  // Accepts just the form in which the filter writes a tag: one blank before each attribute and
  // every value in double quotes. An unquoted value, a "/" before the ">" or a tab between
  // attributes does not match and fails the check.
  static const std::regex kTag(R"re(<(/?)([A-Za-z][A-Za-z0-9]*)((?: [A-Za-z]+="[^"]*")*)>)re");
  // The delimiter "re" is needed here, since the pattern contains a parenthesis followed by a
  // quote, which would end a plain raw string.
  static const std::regex kAttribute(R"re( ([A-Za-z]+)="([^"]*)")re");
  // Applied to an address already in lower case. A colon counts only if nothing but scheme
  // characters precede it, so one after a slash or a "?" makes no scheme.
  static const std::regex kScheme(R"(^([a-z][a-z0-9+.-]*):)");
  SCOPED_TRACE(Shown(text) + " -> " + Shown(output));
  // The search goes on one character after each hit, so a "<" inside an attribute value is
  // examined too and does not pass just because the tag around it did.
  for (std::size_t pos = output.find('<'); pos != std::string::npos; pos = output.find('<', pos + 1)) {
    // A "<" before a blank is plain text to a browser. One at the very end of the output is not
    // skipped and fails the match below, so the filter has to escape it.
    if (pos + 1 < output.size() && std::string(" \t\r\n\f").find(output[pos + 1]) != std::string::npos) continue;
    // Needs a name of its own: the match keeps iterators into this string, and tag is read until
    // the end of the pass.
    const std::string rest = output.substr(pos);
    std::smatch tag;
    // match_continuous ties the match to this "<"; otherwise a proper tag further on would hide a
    // bad one here. ASSERT leaves the function on failure, so the empty match is not used.
    ASSERT_TRUE(std::regex_search(rest, tag, kTag, std::regex_constants::match_continuous)) << rest;
    EXPECT_TRUE(kFormattingTags.contains(Lower(tag[2]))) << tag[0];
    // A copy that outlives the loop below, whose iterator points into it.
    const std::string attributes = tag[3];
    for (std::sregex_iterator it(attributes.begin(), attributes.end(), kAttribute), end; it != end; ++it) {
      const std::string name = Lower((*it)[1]);
      EXPECT_TRUE(kHarmlessAttributes.contains(name)) << tag[0];
      if (name != "href" && name != "src") continue;
      std::string address;
      for (const char c : ResolveReferences((*it)[2])) {
        // Browsers skip tabs and line ends within an address, so "jav", a tab and "ascript:" must
        // be judged as one word. Dropping all control characters and blanks is stricter still. The
        // cast matters where char is signed: CP932 bytes from 0x80 up would be negative and be
        // dropped as well.
        if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F) address += c;
      }
      address = Lower(address);
      // Searched in the whole address, not only at its beginning. "javascript&colon;alert(1)"
      // passes, because that reference is not resolved and no colon follows the word.
      EXPECT_EQ(std::string::npos, address.find("javascript:")) << tag[0];
      std::smatch scheme;
      // An address without a scheme is relative to the page and is accepted, for example
      // "../index.html" or "#top".
      if (std::regex_search(address, scheme, kScheme)) {
        EXPECT_TRUE(scheme[1] == "http" || scheme[1] == "https" || scheme[1] == "mailto") << tag[0];
      }
    }
  }
}

// The first table is held to its exact result and to the general check, the second to the general
// check alone. A new input whose precise output does not matter therefore belongs in the second.
TEST(HtmlFiltersTest, InjectionVectorsLoseTheirActiveContent) {
  for (const auto& c : kInjections) {
    const std::string output = FilterHtmlTags(c.text, kActiveContentForbidden);
    EXPECT_EQ(c.filtered, output) << Shown(c.text);
    ExpectNoActiveContent(c.text, output);
  }
  for (const std::string& text : kMoreInjections) {
    ExpectNoActiveContent(text, FilterHtmlTags(text, kActiveContentForbidden));
  }
}

TEST(HtmlFiltersTest, FilteringAFilteredTextChangesNothing) {
  // A rewritten tag is read back as itself, so a second pass finds nothing more to remove.
  for (const auto& c : kInjections) {
    // For instance "&amp;{alert(1)}" in a value must come back with a single "&amp;", and a lead
    // "&lt;" in running text must not turn into "&amp;lt;".
    EXPECT_EQ(c.filtered, FilterHtmlTags(c.filtered, kActiveContentForbidden)) << Shown(c.text);
  }
}

TEST(HtmlFiltersTest, NormalizeHttpLinkStripsThePrefixAndJudgesTheRest) {
  const struct {
    std::string text;
    std::string stripped;
    bool linkable;
  } cases[] = {
      {"HTTP://www.example.jp/dir/index.html", "www.example.jp/dir/index.html", true},
      {"http://www.example.jp", "www.example.jp", true},
      {"www.example.jp/a", "www.example.jp/a", true},
      {"http://表示.example.jp/"_sj, "表示.example.jp/"_sj, true},
      {"http://", "", false},
      {"HtTp://", "", false},
      {"", "", false},
      {"localhost/index.html", "localhost/index.html", false},
      {"http://localhost", "localhost", false},
      {"https://www.example.jp/", "https://www.example.jp/", false},
      {"http:/www.example.jp", "http:/www.example.jp", false},
      {"http://http://x.jp", "http://x.jp", false},
  };
  for (const auto& c : cases) {
    // The function changes its argument, while the table is constant and its text is still needed
    // for the message.
    std::string text = c.text;
    EXPECT_EQ(c.linkable, NormalizeHttpLink(text)) << Shown(c.text);
    EXPECT_EQ(c.stripped, text) << Shown(c.text);
  }
}

// The prefix goes first, in any case, and the rest needs at least one byte before the "@" and six
// after it. In "mailto:a@bcdefg" the rest is "a@bcdefg", which just meets both limits.
TEST(HtmlFiltersTest, NormalizeMailLinkStripsThePrefixAndJudgesTheRest) {
  const struct {
    std::string text;
    std::string stripped;
    bool linkable;
  } cases[] = {
      {"MAILTO:taro@example.jp", "taro@example.jp", true},
      {"taro@example.jp", "taro@example.jp", true},
      {"mailto:", "", false},
      {"MailTo:", "", false},
      {"", "", false},
      {"@example.jp", "@example.jp", false},
      {"taro", "taro", false},
      {"a@bcdef", "a@bcdef", false},   // five bytes after the "@"
      {"a@bcdefg", "a@bcdefg", true},  // six
      {"mailto:a@bcdefg", "a@bcdefg", true},
      // The "@" counts only as a character of its own: the ideographic space ends in the byte 0x40.
      {"x　example.jp"_sj, "x　example.jp"_sj, false},
      {"　@example.jp"_sj, "　@example.jp"_sj, true},
      // Positions count bytes: two before the "@" for the double-byte character.
      {"ソ@abcdef"_sj, "ソ@abcdef"_sj, true},
      {"ソ@abcde"_sj, "ソ@abcde"_sj, false},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(c.linkable, NormalizeMailLink(text)) << Shown(c.text);
    // A bare "mailto:" leaves an empty text, which is refused like a text that was empty from the
    // start.
    EXPECT_EQ(c.stripped, text) << Shown(c.text);
  }
}

}  // namespace
}  // namespace cubbet
