#include "store/html_parameters.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ini_file.h"
#include "store/ordered_section.h"
#include "store/settings_file.h"
#include "store/store_state.h"

namespace cubbet {
namespace {

constexpr std::string_view kHtmlSection = "_HTML_";

// One [_HTML_] key: the field it fills and its default.
struct HtmlKey {
  // Two member pointers lead to the text: the group within THtmlData, then the field within that
  // group. The entry FreeBorder, for instance, picks data.Free.Border.
  TPageElement THtmlData::*group;
  std::string TPageElement::*field;
  std::string_view name;
  std::string_view def;
};

// The groups in the order of THtmlData, the fields of each in the order of TPageElement; a field
// that a group does not use has no key and stays empty.
constexpr HtmlKey kHtmlKeys[] = {
    {&THtmlData::Body, &TPageElement::Background, "BodyBackground", "http://"},
    {&THtmlData::Body, &TPageElement::Bgcolor, "BodyBgcolor", "#FFFFFF"},
    {&THtmlData::Body, &TPageElement::Textcolor, "BodyTextcolor", "#000000"},
    {&THtmlData::Free, &TPageElement::Border, "FreeBorder", "2"},
    {&THtmlData::Free, &TPageElement::Bordercolor, "FreeBordercolor", "#000000"},
    {&THtmlData::Free, &TPageElement::Background, "FreeBackground", "http://"},
    {&THtmlData::Free, &TPageElement::Bgcolor, "FreeBgcolor", "#FFC0CB"},
    {&THtmlData::Free, &TPageElement::Textsize, "FreeTextsize", "3"},
    {&THtmlData::Free, &TPageElement::Textcolor, "FreeTextcolor", "#000000"},
    {&THtmlData::Used, &TPageElement::Border, "UsedBorder", "2"},
    {&THtmlData::Used, &TPageElement::Bordercolor, "UsedBordercolor", "#000000"},
    {&THtmlData::Used, &TPageElement::Background, "UsedBackground", "http://"},
    {&THtmlData::Used, &TPageElement::Bgcolor, "UsedBgcolor", "#FFFF00"},
    {&THtmlData::Used, &TPageElement::Textsize, "UsedTextsize", "3"},
    {&THtmlData::Used, &TPageElement::Textcolor, "UsedTextcolor", "#000000"},
    {&THtmlData::Plaza, &TPageElement::Border, "PlazaBorder", "10"},
    {&THtmlData::Plaza, &TPageElement::Bordercolor, "PlazaBordercolor", "#008080"},
    {&THtmlData::Plaza, &TPageElement::Background, "PlazaBackground", "http://"},
    {&THtmlData::Plaza, &TPageElement::Bgcolor, "PlazaBgcolor", "#FFE4E1"},
    {&THtmlData::Plaza, &TPageElement::Textsize, "PlazaTextsize", "5"},
    {&THtmlData::Plaza, &TPageElement::Textcolor, "PlazaTextcolor", "#000080"},
    {&THtmlData::Title, &TPageElement::Textsize, "TitleTextsize", "4"},
    {&THtmlData::Title, &TPageElement::Textcolor, "TitleTextcolor", "#FF0000"},
    {&THtmlData::Table, &TPageElement::Border, "TableBorder", "1"},
    {&THtmlData::Table, &TPageElement::Bordercolor, "TableBordercolor", "#000000"},
    {&THtmlData::Table, &TPageElement::Background, "TableBackground", "http://"},
    {&THtmlData::Table, &TPageElement::Bgcolor, "TableBgcolor", "#FFFFFF"},
    {&THtmlData::Contents, &TPageElement::Border, "ContentsBorder", "0"},
    {&THtmlData::Contents, &TPageElement::Bordercolor, "ContentsBordercolor", "#000000"},
    {&THtmlData::Contents, &TPageElement::Background, "ContentsBackground", "http://"},
    {&THtmlData::Contents, &TPageElement::Bgcolor, "ContentsBgcolor", "#FFFFFF"},
};

std::string& FieldOf(THtmlData& data, const HtmlKey& key) { return data.*key.group.*key.field; }
const std::string& FieldOf(const THtmlData& data, const HtmlKey& key) { return data.*key.group.*key.field; }

// A blank and NAME="value", left out when the value is empty or the text that means no value.
void AppendAttribute(std::string& tag, std::string_view name, const std::string& value, std::string_view noValue) {
  if (value.empty() || value == noValue) return;
  tag += ' ';
  tag += name;
  tag += "=\"" + value + "\"";
}

// Leaves the tag open, without its closing bracket, so that the callers can add their own layout
// attributes.
std::string TablePrefix(const TPageElement& group) {
  std::string tag = "<TABLE";
  AppendAttribute(tag, "BORDER", group.Border, kNoBorder);
  AppendAttribute(tag, "BORDERCOLOR", group.Bordercolor, kNoColour);
  AppendAttribute(tag, "BACKGROUND", group.Background, kNoPicture);
  AppendAttribute(tag, "BGCOLOR", group.Bgcolor, kNoColour);
  return tag;
}

// Scans the table for an exact, case-sensitive match. The reference returned points into the
// constant table, so it stays valid for the whole run.
const HtmlKey& KeyNamed(std::string_view name) {
  for (const HtmlKey& key : kHtmlKeys) {
    if (key.name == name) return key;
  }
  throw std::out_of_range("no [_HTML_] key " + std::string(name));
}

bool WriteHtmlSection(StoreState& store, const THtmlData& data) {
  bool written = false;
  std::string path;
  {
    // The path is read under the lock, so that no write lands in a file just moved away from.
    std::lock_guard guard(store.dataIniLock);
    path = DataIniPath(store);
    written = UpdateIniFile(path, HtmlParametersChange(data));
  }
  if (!written) store.log.Write(IniUpdateFailedMessage(path));
  return written;
}

}  // namespace

THtmlData DefaultHtmlData() {
  THtmlData data;
  for (const HtmlKey& key : kHtmlKeys) FieldOf(data, key) = key.def;
  return data;
}

IniChange HtmlParametersChange(const THtmlData& data) {
  std::vector<IniFile::Entry> entries;
  for (const HtmlKey& key : kHtmlKeys) entries.emplace_back(key.name, FieldOf(data, key));
  return [entries = std::move(entries)](IniFile& ini) { WriteSectionInOrder(ini, kHtmlSection, entries); };
}

void LoadHtmlParameters(StoreState& store, const IniFile& ini) {
  THtmlData data;
  for (const HtmlKey& key : kHtmlKeys) FieldOf(data, key) = ini.ReadString(kHtmlSection, key.name, key.def);
  // The tags follow the parameters at once, so that no reader sees the new parameters with old tags.
  store.page.Set({data, BuildPageTags(data)});
}

bool ChangeHtmlParameters(StoreState& store, const std::function<void(THtmlData&)>& change) {
  // The writer lock of the snapshot is held across the write, so two changes cannot write the file
  // in the other order than they publish.
  return store.page.Update([&](PageParameters& page) {
    change(page.Data);
    page.Tags = BuildPageTags(page.Data);
    return WriteHtmlSection(store, page.Data);
  });
}

void BuildPageTags(StoreState& store) {
  store.page.Update([](PageParameters& page) { page.Tags = BuildPageTags(page.Data); });
}

THtmlStr BuildPageTags(const THtmlData& data) {
  THtmlStr tags;
  tags.BodyTag = "<BODY";
  AppendAttribute(tags.BodyTag, "BACKGROUND", data.Body.Background, kNoPicture);
  AppendAttribute(tags.BodyTag, "BGCOLOR", data.Body.Bgcolor, kNoColour);
  AppendAttribute(tags.BodyTag, "TEXT", data.Body.Textcolor, kNoColour);
  tags.BodyTag += ">\r\n";

  tags.TableTag = TablePrefix(data.Table) + " cellPadding=\"2\" cellspacing=\"2\" ALIGN=\"center\" WIDTH=\"90%\">\r\n";
  const std::string contents =
      TablePrefix(data.Contents) + " cellPadding=\"3\" cellspacing=\"3\" ALIGN=\"center\" WIDTH=";
  tags.ContentsTag = contents + "\"90%\">\r\n";
  tags.ContentsFullTag = contents + "\"100%\">\r\n";
  return tags;
}

// Writing through the reference changes data alone. Inside ChangeHtmlParameters that is enough,
// since the tags are rebuilt after the change; elsewhere rebuilding them is up to the caller.
std::string& HtmlText(THtmlData& data, std::string_view name) { return FieldOf(data, KeyNamed(name)); }
const std::string& HtmlText(const THtmlData& data, std::string_view name) { return FieldOf(data, KeyNamed(name)); }

}  // namespace cubbet
