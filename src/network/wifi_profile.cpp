/*
 * Builds the XML profile that Windows imports for a Wi-Fi network and writes it to a new temporary
 * file. _create_profile gets the text from wlan_profile_document, which maps the scanned security
 * words to the schema's terms and appends the document piece by piece through line and element.
 * Those two helpers write their content as given, so text from outside, such as the network name
 * and the pass-phrase, must go through _escape_xml first.
 */
#include "network/wifi_profile.h"

#include "base/temp_file.h"
#include "base/text.h"

namespace network {

namespace {

// Expects lower-case text, which _map_authentication provides. AES is looked for first, so a mixed
// text such as "tkip/aes" gives AES.
std::string cipher_for(const std::string& encryption) {
  if (base::contains(encryption, "aes") || base::contains(encryption, "ccmp")) return "AES";
  if (base::contains(encryption, "tkip")) return "TKIP";
  return "AES";
}

void line(std::string& out, int level, std::string_view text) {
  // `level` must not be negative: the cast to an unsigned size would turn it into a huge count.
  out.append(static_cast<std::size_t>(level) * 4, ' ');
  out += text;
  out += '\n';
}

void element(std::string& out, int level, std::string_view name, std::string_view content) {
  line(out, level, "<" + std::string(name) + ">" + std::string(content) + "</" + std::string(name) + ">");
}

} // namespace

std::pair<std::string, std::string> _map_authentication(std::string_view auth_value,
                                                        std::string_view encryption_value) {
  const std::string auth = base::to_lower_ascii(auth_value);
  const std::string encryption = base::to_lower_ascii(encryption_value);
  // The order matters: "wpa" is also contained in "wpa2-personal" and "wpa3-personal", so testing
  // it earlier would turn both into WPAPSK. A text naming both WPA2 and WPA3 gives WPA3SAE.
  if (base::contains(auth, "wpa3")) return {"WPA3SAE", cipher_for(encryption)};
  if (base::contains(auth, "wpa2")) return {"WPA2PSK", cipher_for(encryption)};
  if (base::contains(auth, "wpa")) return {"WPAPSK", cipher_for(encryption)};
  if (base::contains(auth, "open") || base::contains(auth, "none")) return {"open", "none"};
  return {"WPA2PSK", cipher_for(encryption)};
}

std::string _escape_xml(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // Going byte by byte is enough for UTF-8, as the five characters are ASCII and never occur
  // inside a longer sequence. Each input byte is handled once, so the ampersand of an inserted
  // entity is not escaped again.
  for (char c : value) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string wlan_profile_document(const WifiNetwork& network, std::string_view password, bool auto_connect) {
  const auto [authentication, cipher] = _map_authentication(network.auth, network.encryption);
  // Used for both the profile name and the SSID; connect_arguments depends on the two being equal.
  const std::string name = _escape_xml(network.ssid);
  std::string out;
  line(out, 0, "<?xml version=\"1.0\"?>");
  line(out, 0, "<WLANProfile xmlns=\"" + std::string(WLAN_PROFILE_NAMESPACE) + "\">");
  element(out, 1, "name", name);
  line(out, 1, "<SSIDConfig>");
  line(out, 2, "<SSID>");
  element(out, 3, "name", name);
  line(out, 2, "</SSID>");
  line(out, 1, "</SSIDConfig>");
  element(out, 1, "connectionType", "ESS");
  element(out, 1, "connectionMode", auto_connect ? "auto" : "manual");
  line(out, 1, "<MSM>");
  line(out, 2, "<security>");
  line(out, 3, "<authEncryption>");
  element(out, 4, "authentication", authentication);
  element(out, 4, "encryption", cipher);
  element(out, 4, "useOneX", "false");
  line(out, 3, "</authEncryption>");
  // Decided by the mapped word and not by requires_password: an unknown authentication text maps
  // to WPA2PSK and therefore gets a key section.
  if (authentication != "open") {
    line(out, 3, "<sharedKey>");
    element(out, 4, "keyType", "passPhrase");
    // Declares the key material to be plain text, which is why connect_to_network keeps the file
    // only for the import.
    element(out, 4, "protected", "false");
    element(out, 4, "keyMaterial", _escape_xml(password));
    line(out, 3, "</sharedKey>");
  }
  line(out, 2, "</security>");
  line(out, 1, "</MSM>");
  line(out, 0, "</WLANProfile>");
  return out;
}

std::filesystem::path _create_profile(const std::filesystem::path& temp_folder, const WifiNetwork& network,
                                      std::string_view password, bool auto_connect) {
  return base::write_new_file(temp_folder, "wlan_profile_", ".xml",
                              wlan_profile_document(network, password, auto_connect));
}

} // namespace network
