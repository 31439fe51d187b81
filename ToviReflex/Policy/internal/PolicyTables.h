#pragma once
// Host lists of the safety policy, each entry a host or a host and a path.
#include <string>
#include <vector>

#include "ToviCore/Screen/Observation.h"

namespace ToviReflex::PolicyTables {

const std::vector<std::string>& paymentDomains();
const std::vector<std::string>& webCodeHosts();
const std::vector<std::string>& privateSuffixes();
const std::vector<std::string>& loopbackDomains();
const std::vector<std::string>& wildcardDNSHosts();  // four services, then the loopback domains

}  // namespace ToviReflex::PolicyTables

namespace ToviReflex::PolicyTables {

// The entry, split at its first "/" into a domain and an optional path,
// matches when the host is the domain or ends with "." and the domain, and the
// path is "/" + path or begins with "/" + path + "/".
// The lower-case page address after "://", from the first "/", "#" or "?"
// on, cut at every "/", "#", "?", "&" and "=" (empty pieces dropped).
std::vector<std::string> pathSegments(const ToviCore::Observation& observation);

// The names and bundle identifiers of the script hosts, code editors, document and office apps.
std::vector<std::string> codeHostAndDocumentNames();
std::vector<std::string> codeHostAndDocumentBundles();

bool hostPathMatches(const std::string& entry, const std::string& host, const std::string& path);

}  // namespace ToviReflex::PolicyTables
