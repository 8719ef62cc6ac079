/*
 * Turns packet and application log records into lines made of parts, each with its bold and
 * colour. The constructor looks the localized words up once into words_; firewallParts and
 * appParts push the date, verdict, addresses and names in a fixed order, and the line functions
 * join the parts through plainText and add a line feed. Text a record carries passes through
 * printable before it is shown, and application paths are cut down by displayNameOfPath.
 */
#include "records/logtext.h"

#include <array>
#include <ctime>

#include "localizablemark.h"
#include "records/codes.h"

namespace brs {
namespace {

// Replaces the first "%@" with text and the first "%d" with number.
std::string substitute(std::string format, const std::string& text, int number) {
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, text);
    if (auto at = format.find("%d"); at != std::string::npos)
        format.replace(at, 2, std::to_string(number));
    return format;
}

// Text a record carries is outside input: a control character (a line
// feed in an interface name, say) would break the one line a record is,
// so each is shown as "?".
std::string printable(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are left alone, so multi-byte UTF-8 text passes unchanged.
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return text;
}

}  // namespace

LogDateFormats LogDateFormats::from(const std::string& shortDateFormat,
                                    const std::string& timeFormat) {
    // "%d/%m/%y" and "%I:%M %p" give "%d/%m/%y %I:%M %p". The application pattern ends in a space
    // because the application name follows the date directly, while the firewall verdict word
    // brings its own leading space.
    std::string joined = shortDateFormat + " " + timeFormat;
    return {joined, joined + " "};
}

std::string plainText(const LogTextParts& parts) {
    std::size_t size = 0;
    for (const LogTextPart& part : parts) size += part.text.size();
    std::string text;
    // The extra byte leaves room for the line feed firewallLine and appLine append.
    text.reserve(size + 1);
    for (const LogTextPart& part : parts) text += part.text;
    return text;
}

LogLineComposer::LogLineComposer(LogDateFormats formats, const LogLocalizer& localize)
    : formats_(std::move(formats)) {
    auto text = [&](const char* english) {
        // Without a localizer the English texts are used as they are.
        return localize ? localize(english) : std::string(english);
    };
    // The values are assigned to the Words fields by position, so this order must match the field
    // order in the struct.
    words_ = {text(BRS_LOCALIZABLE(" allowed ")),         text(BRS_LOCALIZABLE(" denied ")),
              text(BRS_LOCALIZABLE(" denied(stealth) ")), text(BRS_LOCALIZABLE(" to")),
              text(BRS_LOCALIZABLE(" %@ type %d")),       text(BRS_LOCALIZABLE(" via ")),
              text(BRS_LOCALIZABLE("under user ")),       text(BRS_LOCALIZABLE(" accessing IP ")),
              text(BRS_LOCALIZABLE(" accessed by IP "))};
}

std::string LogLineComposer::date(const std::string& format, int32_t seconds) const {
    std::time_t t = seconds;
    std::tm local{};
    // localtime_r writes into local rather than shared storage, so the composer can be used from
    // several threads at once.
    localtime_r(&t, &local);
    std::array<char, 256> buffer{};
    // strftime returns 0 when the result does not fit in 256 bytes, which yields an empty date.
    std::size_t n = std::strftime(buffer.data(), buffer.size(), format.c_str(), &local);
    return std::string(buffer.data(), n);
}

// The verdict is bold; all of it but its final space is coloured.
void LogLineComposer::addVerdict(LogTextParts& parts, const std::string& word,
                                 LogTextPart::Colour colour) const {
    // " denied " becomes a bold coloured " denied" followed by a bold uncoloured " ".
    if (!word.empty() && word.back() == ' ') {
        parts.push_back({word.substr(0, word.size() - 1), true, colour});
        parts.push_back({" ", true, LogTextPart::Colour::none});
    } else {
        parts.push_back({word, true, colour});
    }
}

LogTextParts LogLineComposer::firewallParts(const packet_log_record& r) const {
    using Colour = LogTextPart::Colour;
    // A record with neither the TCP nor the UDP flag is treated as ICMP: the source gets no port,
    // and dst_port is shown as the ICMP type.
    const bool icmp = (r.flags & EVT_TCP) == 0 && (r.flags & EVT_UDP) == 0;
    LogTextParts parts;
    parts.reserve(10);
    parts.push_back({date(formats_.firewall, r.date)});
    // The allowed flag wins over the stealth flag.
    if (r.flags & EVT_ALLOWED)
        addVerdict(parts, words_.allowed, Colour::allowed);
    else if (r.flags & EVT_STEALTH)
        addVerdict(parts, words_.stealth, Colour::denied);
    else
        addVerdict(parts, words_.denied, Colour::denied);
    // No leading space: the verdict word before it ends in one.
    parts.push_back({(r.flags & EVT_TCP) ? "TCP" : (r.flags & EVT_UDP) ? "UDP" : "ICMP", true});
    std::string source = " " + addressText(r.src_addr);
    if (!icmp) source += ":" + std::to_string(r.src_port);
    parts.push_back({std::move(source), true});
    parts.push_back({words_.to});
    if (icmp)
        parts.push_back({substitute(words_.icmpType, addressText(r.dst_addr), r.dst_port), true});
    else
        parts.push_back({" " + addressText(r.dst_addr) + ":" + std::to_string(r.dst_port), true});
    parts.push_back({words_.via});
    // Interface name and unit are joined without a separator, e.g. "en" and 0 give "en0".
    parts.push_back({printable(r.interface_name.str()) + std::to_string(r.unit), true});
    return parts;
}

LogTextParts LogLineComposer::appParts(const app_log_record& r,
                                       const users::AccountTable& accounts) const {
    using Colour = LogTextPart::Colour;
    LogTextParts parts;
    parts.reserve(9);
    parts.push_back({date(formats_.application, r.date)});
    parts.push_back({printable(displayNameOfPath(r.app_path.str())), true});
    if (r.flags & EVT_ALLOWED)
        addVerdict(parts, words_.allowed, Colour::allowed);
    else
        addVerdict(parts, words_.denied, Colour::denied);
    parts.push_back({words_.underUser});
    // A user id missing from the table is shown in decimal.
    auto user = accounts.nameOfUid.find(r.uid);
    parts.push_back(
        {user != accounts.nameOfUid.end() ? user->second : std::to_string(r.uid), true});
    // The EVT_OUTBOUND flag picks the phrase for the traffic's direction.
    parts.push_back({(r.flags & EVT_OUTBOUND) ? words_.accessing : words_.accessedBy});
    parts.push_back({addressText(r.remote_addr), true});
    return parts;
}

std::string LogLineComposer::firewallLine(const packet_log_record& r) const {
    return plainText(firewallParts(r)) + "\n";
}

std::string LogLineComposer::appLine(const app_log_record& r,
                                     const users::AccountTable& accounts) const {
    return plainText(appParts(r, accounts)) + "\n";
}

std::string displayNameOfPath(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    // "/Applications/Mail.app/" becomes "Mail.app" here and "Mail" below; a name without any slash
    // is kept whole.
    if (auto slash = name.rfind('/'); slash != std::string::npos && name.size() > 1)
        name.erase(0, slash + 1);
    constexpr std::string_view kBundleExtension = ".app";
    // The size test keeps a name that is just ".app" as it is.
    if (name.size() > kBundleExtension.size() && name.ends_with(kBundleExtension))
        name.resize(name.size() - kBundleExtension.size());
    return name;
}

}  // namespace brs
