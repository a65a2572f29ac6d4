/*
 * Collects NAME="value" arguments for properties whose value differs from a recorded default.
 * BuildDefaults fills the defaults and has to run before names are offered, because AddProperty
 * compares at the moment of the offer. The four sources (changed directories, secure custom
 * properties, well-known names, names with defaults) all end in AddProperty and share its set of
 * handled names. Their call order therefore matters: a name decided by one source is ignored by
 * the later ones, even when they would give another value.
 */
#include "stubs/setup/eventsystem/PropertyForwarder.h"

#include "platform/core/CommandLine.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/eventsystem/ForwardingRowVisitor.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include <winnetwk.h>
#include <cstdint>
#include <cwctype>
#include <deque>

namespace {

const wchar_t* const kWellKnownNames[] = {
    L"ADDDEFAULT",
    L"ADDLOCAL",
    L"ADDSOURCE",
    L"ADVERTISE",
    L"COMPADDLOCAL",
    L"COMPADDSOURCE",
    L"COMPADDDEFAULT",
    L"FILEADDLOCAL",
    L"FILEADDSOURCE",
    L"PATCH",
    L"REINSTALL",
    L"REINSTALLMODE",
    L"REMOVE",
    L"ACTION",
    L"ALLUSERS",
    L"ARPAUTHORIZEDCDFPREFIX",
    L"ARPCOMMENTS",
    L"ARPCONTACT",
    L"ARPHELPLINK",
    L"ARPNOMODIFY",
    L"ARPNOREMOVE",
    L"ARPNOREPAIR",
    L"ARPPRODUCTICON",
    L"ARPREADME",
    L"ARPSIZE",
    L"ARPSYSTEMCOMPONENT",
    L"ARPURLINFOABOUT",
    L"ARPURLUPDATEINFO",
    L"AVAILABLEFREEREG",
    L"CCP_DRIVE",
    L"DefaultUIFont",
    L"DISABLEADVTSHORTCUTS",
    L"DISABLEMEDIA",
    L"DISABLEROLLBACK",
    L"EXECUTEACTION",
    L"EXECUTEMODE",
    L"FASTOEM",
    L"INSTALLLEVEL",
    L"LIMITUI",
    L"LOGACTION",
    L"MEDIAPACKAGEPATH",
    L"MSINODISABLEMEDIA",
    L"PRIMARYFOLDER",
    L"PROMPTROLLBACKCOST",
    L"REBOOT",
    L"REBOOTPROMPT",
    L"ROOTDRIVE",
    L"SEQUENCE",
    L"SHORTFILENAMES",
    L"TRANSFORMS",
    L"TRANSFORMSATSOURCE",
    L"TRANSFORMSSECURE",
    L"TW_EXTRACT_DIR",
    L"TW_PREREQFILES",
    L"TW_PREREQDIRS",
    L"TW_PREREQS_DIR",
    L"TW_LOGFILELOCATION",
    L"TW_TEMP_FILE_ROLLBACK_INFO",
    L"TWTEMPFILESEXTRACTED",
    L"TWTEMPFILESREMOVED",
    L"MSIINSTALLPERUSER",
    L"TW_INSTALL_MODE",
    L"TW_MISSING_PREREQS",
    L"TW_FOUND_PREREQS",
    L"TW_BOOTSTRAPPER",
    L"TW_SKIPBOOTSTRAPPERLANG",
    L"TW_FREE_DISK_SPACE",
    L"TW_DETECTED_DOTNET_CORE_VERSION",
    L"TW_DETECTED_DOTNET_CORE32_VERSION",
    L"TW_DETECTED_DOTNET_CORE64_VERSION",
    L"TW_DETECTED_DOTNET_VERSION",
    L"TW_DETECTED_SQLCOMPACT_VERSION",
    L"TW_DETECTED_SQLCOMPACT35_VERSION",
    L"TW_DETECTED_SQLCOMPACT40_VERSION",
    L"TW_DETECTED_SQLEXPRESS_VERSION",
    L"TW_DETECTED_SQLEXPRESS2005_VERSION",
    L"TW_DETECTED_SQLEXPRESS2008_VERSION",
    L"TW_DETECTED_SQLEXPRESS2008R2_VERSION",
    L"TW_DETECTED_SQLEXPRESS2012_VERSION",
    L"TW_DETECTED_SQLEXPRESS2014_VERSION",
    L"TW_DETECTED_ADOBEREADER_VERSION",
    L"TW_DETECTED_JDK_VERSION",
    L"TW_DETECTED_JDK32_VERSION",
    L"TW_DETECTED_JDK64_VERSION",
    L"TW_DETECTED_JRE_VERSION",
    L"TW_DETECTED_JRE32_VERSION",
    L"TW_DETECTED_JRE64_VERSION",
    L"TW_DETECTED_IE_VERSION",
    L"TW_DETECTED_DIRECTX_VERSION",
    L"TW_DETECTED_XNA_VERSION",
    L"TW_DETECTED_OFFICE_ACCESS_VERSION",
    L"TW_DETECTED_OFFICE_EXCEL_VERSION",
    L"TW_DETECTED_OFFICE_GROOVE_VERSION",
    L"TW_DETECTED_OFFICE_INFOPATH_VERSION",
    L"TW_DETECTED_OFFICE_LYNC_VERSION",
    L"TW_DETECTED_OFFICE_ONENOTE_VERSION",
    L"TW_DETECTED_OFFICE_OUTLOOK_VERSION",
    L"TW_DETECTED_OFFICE_POWERPOINT_VERSION",
    L"TW_DETECTED_OFFICE_PUBLISHER_VERSION",
    L"TW_DETECTED_OFFICE_SHAREPOINT_VERSION",
    L"TW_DETECTED_OFFICE_SKYDRIVEPRO_VERSION",
    L"TW_DETECTED_OFFICE_VISIO_VERSION",
    L"TW_DETECTED_OFFICE_WORD_VERSION",
    L"TW_DETECTED_OFFICE_EXCEL_PIA_VERSION",
    L"TW_DETECTED_OFFICE_INFOPATH_PIA_VERSION",
    L"TW_DETECTED_OFFICE_MSFORMS_PIA_VERSION",
    L"TW_DETECTED_OFFICE_MSGRAPH_PIA_VERSION",
};

// Table columns that hold property names, each with an optional WHERE text. CustomAction is
// narrowed to type 51, the Windows Installer action that sets a property, because only there does
// Source name the property.
const struct {
    const wchar_t* table;
    const wchar_t* column;
    const wchar_t* condition;
} kCandidateSources[] = {
    {L"AppSearch", L"Property", L""},
    {L"TW_AppSearchEx", L"Property", L""},
    {L"Control", L"Property", L""},
    {L"TW_TempFile", L"Property", L""},
    {L"TW_PreRequisite", L"RetValPropName", L""},
    {L"TW_XmlLocator", L"Property", L""},
    {L"CustomAction", L"Source", L"`Type` = 51"},
};

// Digits and underscores are not letters and pass, so TW_DETECTED_JDK32_VERSION counts as public
// while InstallDir does not.
bool HasNonUpperLetter(const std::wstring& name) {
    for (wchar_t ch : name) {
        if (iswalpha(ch) && !iswupper(ch))
            return true;
    }
    return false;
}

// Names that the child's command-line split could not give back as one
// NAME=value argument.
bool IsArgumentName(const std::wstring& name) {
    if (name.empty())
        return false;
    // A blank would split the argument in two, and "=" inside the name would make ParseAssignment
    // cut it too early.
    for (wchar_t ch : name) {
        if (ch == L' ' || ch == L'"' || ch == L'=' || ch < 32)
            return false;
    }
    return true;
}

bool EndsWithSeparator(const std::wstring& path) {
    return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

// The name a DefaultDir gives its folder at the target: the part before ":"
// (the source name follows it); "short|long" names either.
bool IsDefaultFolderName(const std::wstring& defaultDir, const std::wstring& tail) {
    // "APP~1|My App:src" gives the target "APP~1|My App", so a folder called APP~1 or My App
    // matches. Without a colon find answers npos and substr keeps the whole text.
    const std::wstring target = defaultDir.substr(0, defaultDir.find(L':'));
    const size_t bar = target.find(L'|');
    if (bar == std::wstring::npos)
        return tail == target;
    return tail == target.substr(0, bar) || tail == target.substr(bar + 1);
}

}  // namespace

size_t PropertyNameHash::operator()(const std::wstring& name) const {
    uint32_t hash = 0x811C9DC5u;
    // Each UTF-16 unit is hashed as two bytes, low byte first. The arithmetic stays in 32 bits and
    // wraps, also where size_t is wider.
    for (wchar_t ch : name) {
        const uint16_t unit = static_cast<uint16_t>(ch);
        hash = (hash ^ (unit & 0xFFu)) * 16777619u;
        hash = (hash ^ (unit >> 8)) * 16777619u;
    }
    return hash;
}

PropertyForwarder::PropertyForwarder(MsiDbSupport* db) : db_(db), universalName_(&WNetGetUniversalNameW) {}

void PropertyForwarder::SetUniversalNameFunction(UniversalNameFunction function) {
    // The pointer is kept non-null here, since AddChangedDirectories calls it without a test.
    universalName_ = function ? function : &WNetGetUniversalNameW;
}

std::wstring PropertyForwarder::FormatAssignment(const std::wstring& name, const std::wstring& value) {
    // A value a"b becomes NAME="a""b", so the inner quote does not end the quoted part.
    std::wstring assignment = name + L"=\"" + StringUtil::ReplaceAllCopy(value, L"\"", L"\"\"");
    // SplitCommandLine drops one of two trailing backslashes; only a value
    // that itself ends in two needs the extra one, so a path ending in a
    // single backslash keeps the plain form for msiexec.exe as well.
    const size_t n = value.size();
    // The length test comes first because n - 2 would wrap for shorter values. A value ending in
    // two backslashes is written with three before the closing quote.
    if (n >= 2 && value[n - 1] == L'\\' && value[n - 2] == L'\\')
        assignment += L'\\';
    assignment += L'"';
    return assignment;
}

bool PropertyForwarder::ParseAssignment(const std::wstring& assignment, std::wstring& name, std::wstring& value) {
    std::deque<std::wstring> args;
    // Text that splits into several arguments is refused, and name and value are left untouched on
    // every failure.
    if (!SplitCommandLine(assignment, args) || args.size() != 1)
        return false;
    // Only the first "=" separates, so the value may contain more of them: A=b=c gives the name A
    // and the value b=c.
    const size_t eq = args.front().find(L'=');
    if (eq == std::wstring::npos || eq == 0)
        return false;
    name = args.front().substr(0, eq);
    value = args.front().substr(eq + 1);
    return true;
}

std::wstring PropertyForwarder::GetProperty(const std::wstring& name) {
    return db_ ? db_->GetProperty(name) : std::wstring();
}

bool PropertyForwarder::AddProperty(const std::wstring& name, const std::wstring* value, bool skipUpperCaseTest) {
    // A name refused here or by the upper-case test is not remembered, so a later offer with
    // skipUpperCaseTest can still succeed.
    if (!IsArgumentName(name) || handled_.count(name) != 0)
        return false;
    if (!skipUpperCaseTest && HasNonUpperLetter(name))
        return false;
    const std::wstring current = value ? *value : GetProperty(name);
    // Remembered before the comparison, so a name found at its default is settled as well and no
    // later source can add it with another value.
    handled_.insert(name);
    // Without a recorded default the comparison is with an empty text, so an empty property is not
    // passed. A property whose default is "1" but which is now empty is passed as NAME="".
    if (current == DefaultOf(name))
        return false;
    forwarded_.push_back(FormatAssignment(name, current));
    return true;
}

void PropertyForwarder::AddDefault(const std::wstring& name, const std::wstring& value) {
    // The first default recorded for a name stays. The map and the order list grow together, which
    // keeps each name once in the list.
    if (HasNonUpperLetter(name) || defaults_.count(name) != 0)
        return;
    defaults_.emplace(name, value);
    defaultOrder_.push_back(name);
}

std::wstring PropertyForwarder::DefaultOf(const std::wstring& name) const {
    const auto found = defaults_.find(name);
    return found != defaults_.end() ? found->second : std::wstring();
}

bool PropertyForwarder::OnRow(const std::vector<std::wstring>& values) {
    // Rows with fewer than two values are skipped without stopping the read.
    if (values.size() >= 2)
        AddDefault(values[0], values[1]);
    return true;
}

void PropertyForwarder::ClearDefaults() {
    // Both go together: names left in the order list would appear twice once the defaults are
    // recorded again.
    defaults_.clear();
    defaultOrder_.clear();
}

void PropertyForwarder::Reset() {
    ClearForwarded();
    ClearHandledNames();
    ClearDefaults();
}

void PropertyForwarder::BuildDefaults() {
    ClearDefaults();
    // The Property table comes before the candidates because the first default wins; the other way
    // round, an empty candidate default would hide the package's value. Without a db the defaults
    // simply end up empty.
    if (db_) {
        static const wchar_t* const columns[] = {L"Property", L"Value", nullptr};
        ForwardingRowVisitor visitor(this);
        db_->ReadTable(L"Property", columns, nullptr, nullptr, &visitor);
    }
    for (const auto& source : kCandidateSources)
        AddCandidatesFromTable(source.table, source.column, source.condition);
}

void PropertyForwarder::AddCandidatesFromTable(const std::wstring& table, const std::wstring& column,
                                               const std::wstring& condition) {
    if (!db_)
        return;
    // Gathers the names during the read; the defaults are added only after ReadTable has returned.
    class ColumnCollector : public TableRowVisitor {
    public:
        bool OnRow(const std::vector<std::wstring>& values) override {
            if (!values.empty() && !values[0].empty())
                names.push_back(values[0]);
            return true;
        }
        std::vector<std::wstring> names;
    } collector;
    const wchar_t* const columns[] = {column.c_str(), nullptr};
    // An empty condition is passed as null, meaning no WHERE text.
    db_->ReadTable(table, columns, nullptr, condition.empty() ? nullptr : condition.c_str(), &collector);
    for (const std::wstring& name : collector.names) {
        if (!HasDefault(name))
            AddDefault(name, std::wstring());
    }
}

std::wstring PropertyForwarder::GetPathProperty(const std::wstring& name) {
    std::wstring path = GetProperty(name);
    if (EndsWithSeparator(path))
        path.pop_back();
    return path;
}

void PropertyForwarder::AddChangedDirectories() {
    if (!db_)
        return;
    // Keeps complete rows for the loop below, which reads three columns by index without testing
    // the size again.
    class RowCollector : public TableRowVisitor {
    public:
        bool OnRow(const std::vector<std::wstring>& values) override {
            if (values.size() >= 3)
                rows.push_back(values);
            return true;
        }
        std::vector<std::vector<std::wstring>> rows;
    } collector;
    static const wchar_t* const columns[] = {L"Directory", L"Directory_Parent", L"DefaultDir", nullptr};
    db_->ReadTable(L"Directory", columns, nullptr, nullptr, &collector);

    for (const std::vector<std::wstring>& row : collector.rows) {
        const std::wstring& directory = row[0];
        const std::wstring& parentName = row[1];
        const std::wstring& defaultDir = row[2];
        // A root names itself as its parent: it has no default place below one.
        if (HasNonUpperLetter(directory) || parentName.empty() || parentName == directory)
            continue;
        const std::wstring parent = GetPathProperty(parentName);
        const std::wstring path = GetPathProperty(directory);
        const size_t cut = path.find_last_of(L"\\/");
        const std::wstring head = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
        const std::wstring tail = cut == std::wstring::npos ? path : path.substr(cut + 1);
        const bool atDefault = defaultDir.substr(0, defaultDir.find(L':')) == L"."
                                   ? path == parent  // "." puts the folder at its parent's place
                                   : head == parent && IsDefaultFolderName(defaultDir, tail);
        if (atDefault)
            continue;

        std::wstring value = path;
        // A drive mapped in this logon session is not mapped in an elevated
        // one: pass the network path instead.
        union {
            // The call writes the structure and, behind it, the text its pointer refers to into
            // the same buffer. The union gives the bytes the alignment of the structure and room
            // for that text.
            UNIVERSAL_NAME_INFOW info;
            BYTE bytes[1024];
        } buffer;
        DWORD size = sizeof(buffer);
        // When the call fails, as it does for a path on a local drive, value keeps the plain path.
        // On success the text is copied into value before the buffer goes out of scope.
        if (!path.empty() &&
            universalName_(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, &buffer, &size) == NO_ERROR &&
            buffer.info.lpUniversalName)
            value = buffer.info.lpUniversalName;
        // The value is given explicitly because the session still holds the path with the mapped
        // drive letter.
        AddProperty(directory, &value);
    }
}

void PropertyForwarder::AddSecureCustomProperties() {
    const std::wstring list = GetProperty(L"SecureCustomProperties");
    if (list.empty())
        return;
    size_t start = 0;
    for (;;) {
        // For "A;B" the first pass takes A and continues at index 2, where no separator is left,
        // so B runs to the end and the loop stops. Empty pieces, as in "A;;B" or after a final
        // ";", are offered too and refused by AddProperty.
        const size_t end = list.find(L';', start);
        AddProperty(list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
}

void PropertyForwarder::AddWellKnownProperties() {
    // Values come from the session, and names that an earlier source has settled are passed over.
    for (const wchar_t* name : kWellKnownNames)
        AddProperty(name);
}

void PropertyForwarder::AddPropertiesWithDefaults() {
    // A copy: offering a name never adds a default, but the order must not
    // depend on that.
    const std::vector<std::wstring> names = defaultOrder_;
    for (const std::wstring& name : names)
        AddProperty(name);
}
