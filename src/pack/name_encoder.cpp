/*
 * Builds an entry's name field: ASCII names go in as they are, and other names go either as UTF-8
 * or as the OEM name, a zero byte and a compact wide encoding measured against that OEM name.
 * buildNameField picks the form from NameForm and from whether the name survives the ANSI and OEM
 * round trips in oemRendering. encodeWideName then codes each UTF-16 unit, or run of units, as a
 * 2-bit code in a shared flag byte plus data bytes. The ANSI helpers wrap the platform converters
 * in standard strings.
 */
#include "pack/name_encoder.h"

#include "archive/block_records.h"
#include "platform/encodings.h"

namespace zuk {

namespace {

// A run's length is stored as length minus 2 in seven bits, the eighth bit marking a corrected
// run, so a run holds 2 to 129 characters.
constexpr size_t kMaxRun = 0x7F + 2;

// Appends the UTF-8 form; false for an unpaired surrogate, which UTF-8 cannot carry.
bool appendUtf8(const std::u16string& wide, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      // A high and a low surrogate combine into one code point: D83D followed by DE00 gives
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00u);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Bytes appended before this point stay in out; buildNameField clears them before it falls
      // back to the compact form.
      return false;
    }
    if (c < 0x80) {
      out.push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
      out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
      out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<uint8_t>(0xF0 | (c >> 18)));
      out.push_back(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

// The OEM form of a wide name; exact is cleared when some character has none.
std::string oemRendering(const std::u16string& wide, bool& exact) {
  exact = false;
  std::string ansi;
  std::u16string back;
  // ansiExact holds only when the ANSI form converts back to the very same UTF-16 name; a failed
  // conversion leaves it false.
  bool ansiExact = wideToAnsiString(wide, ansi) && ansiToWideString(ansi, back) && back == wide;
  // The OEM converters work on name buffers.
  if (ansi.size() >= static_cast<size_t>(kNameCapacity)) return std::string();
  char oem[kNameCapacity];
  ansiToOem(ansi.c_str(), oem);
  char again[kNameCapacity];
  oemToAnsi(oem, again);
  // The OEM form must also convert back to the same ANSI text, so the name counts as exact only
  // when both round trips lose nothing.
  exact = ansiExact && ansi == again;
  return oem;
}

}  // namespace

bool wideToAnsiString(const std::u16string& wide, std::string& out) {
  // Four bytes per unit hold any multi-byte rendering.
  std::vector<char> buffer(wide.size() * 4 + 1);
  bool ok = wideToAnsi(wide.c_str(), buffer.data(), buffer.size());
  // The std::string constructor stops at the first zero byte, so out gets the converted text
  // without the buffer's unused tail.
  out = ok ? std::string(buffer.data()) : std::string();
  return ok;
}

bool ansiToWideString(const std::string& ansi, std::u16string& out) {
  std::vector<WideChar> buffer(ansi.size() + 1);
  bool ok = ansiToWide(ansi.c_str(), buffer.data(), buffer.size());
  out = ok ? std::u16string(buffer.data()) : std::u16string();
  return ok;
}

std::vector<uint8_t> encodeWideName(const std::string& narrow, const std::u16string& wide) {
  // The high byte shared by code 1 and corrected runs: the most frequent non-zero one.
  unsigned counts[256] = {};
  for (char16_t c : wide) ++counts[c >> 8];
  unsigned high = 0;
  // The strict comparison keeps the lowest high byte among equal counts, and a name whose units
  // all have high byte zero leaves high at 0.
  for (unsigned h = 1, best = 0; h < 256; ++h)
    if (counts[h] > best) {
      best = counts[h];
      high = h;
    }

  std::vector<uint8_t> out{static_cast<uint8_t>(high)};
  size_t flagPos = 0;
  int flagSlots = 0;
  // Each flag byte holds four 2-bit codes, filled from bits 7-6 downwards, and a new flag byte is
  // placed before the data of its first code, so a reader meets the flags before the bytes they
  // describe.
  auto putCode = [&](unsigned code) {
    if (flagSlots == 0) {
      flagPos = out.size();
      out.push_back(0);
      flagSlots = 4;
    }
    --flagSlots;
    out[flagPos] = static_cast<uint8_t>(out[flagPos] | (code << (flagSlots * 2)));
  };
  auto narrowAt = [&](size_t j) -> unsigned { return static_cast<uint8_t>(narrow[j]); };

  const size_t n = wide.size();
  for (size_t j = 0; j < n;) {
    size_t copy = 0;
    while (j + copy < n && j + copy < narrow.size() && copy < kMaxRun &&
           wide[j + copy] == narrowAt(j + copy))
      ++copy;
    size_t corrected = 0;
    unsigned correction = 0;
    if (j < narrow.size() && (wide[j] >> 8) == high) {
      correction = (wide[j] - narrowAt(j)) & 0xFF;
      while (j + corrected < n && j + corrected < narrow.size() && corrected < kMaxRun &&
             (wide[j + corrected] >> 8) == high &&
             ((wide[j + corrected] - narrowAt(j + corrected)) & 0xFF) == correction)
        ++corrected;
    }
    // A copy run costs one byte plus two bits, less than two code-0 bytes. Copying wins a tie with
    // a corrected run: with high 0 and correction 0, both cover the same characters.
    if (copy >= 2 && copy >= corrected) {
      putCode(3);
      out.push_back(static_cast<uint8_t>(copy - 2));
      j += copy;
    } else if (corrected >= 3) {
      putCode(3);
      out.push_back(static_cast<uint8_t>(0x80 | (corrected - 2)));
      out.push_back(static_cast<uint8_t>(correction));
      j += corrected;
    } else {
      // Code 0 is a unit with high byte zero, code 1 a unit under the common high byte, and code 2
      // any other unit, which has both its low and high bytes written.
      unsigned c = wide[j++];
      if ((c >> 8) == 0) {
        putCode(0);
        out.push_back(static_cast<uint8_t>(c));
      } else if ((c >> 8) == high) {
        putCode(1);
        out.push_back(static_cast<uint8_t>(c & 0xFF));
      } else {
        putCode(2);
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
      }
    }
  }
  return out;
}

bool buildNameField(const std::u16string& name, NameForm form, NameField& out) {
  out = NameField();
  // The name must leave room for a terminating zero in a kNameCapacity buffer.
  if (name.empty() || name.size() >= static_cast<size_t>(kNameCapacity)) return false;
  bool ascii = true;
  for (char16_t c : name) {
    if (c == 0) return false;
    if (c >= 0x80) ascii = false;
  }
  if (ascii) {
    // ASCII units fit one byte each, and the entry needs no unicode flag.
    out.bytes.assign(name.begin(), name.end());
    return true;
  }

  out.unicode = true;
  bool exact = false;
  std::string oem = oemRendering(name, exact);
  bool utf8 = form == NameForm::Utf8 || (form == NameForm::Auto && !exact);
  // An unpaired surrogate makes UTF-8 fail, so the compact form below is used even when UTF-8 was
  // asked for.
  if (utf8 && appendUtf8(name, out.bytes)) return out.bytes.size() <= kMaxNameField;

  out.bytes.clear();
  // With no usable OEM rendering, the narrow part is a lone question mark, and the wide encoding
  // then carries nearly every character by itself.
  if (oem.empty() || oem.size() >= static_cast<size_t>(kNameCapacity)) oem = "?";
  out.bytes.assign(oem.begin(), oem.end());
  out.bytes.push_back(0);
  // The zero byte ends the narrow name; the compact encoding follows it and is measured against
  // the OEM bytes.
  std::vector<uint8_t> encoded = encodeWideName(oem, name);
  out.bytes.insert(out.bytes.end(), encoded.begin(), encoded.end());
  return out.bytes.size() <= kMaxNameField;
}

}  // namespace zuk
