#include "ToviPlatform/Linux/LinuxKeychain.h"

#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ToviPlatform/System/Log.h"

namespace ToviPlatform::Linux {

namespace {

namespace Status = KeychainStatus;

constexpr const char* serviceAttribute = "service";
constexpr const char* accountAttribute = "account";
constexpr const char* accessibleAttribute = "accessible";

const SecretSchema* schema() {
    static const SecretSchema s = {"org.lanternfly.Keychain.GenericPassword",
                                   SECRET_SCHEMA_NONE,
                                   {{serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {accessibleAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    return &s;
}

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct TableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Table = std::unique_ptr<GHashTable, TableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct ItemsFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using Items = std::unique_ptr<GList, ItemsFree>;

// The status a failed call stands for: a locked item or collection is
// interactionNotAllowed, a vanished item itemNotFound, anything else (no
// bus, no service, a time-out) notAvailable.
// The message of the last is logged: it says which (it never holds a secret).
OSStatus statusOf(const GError* error) {
    if (error && error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED) return Status::interactionNotAllowed;
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT) return Status::itemNotFound;
    }
    static const Logger log("Keychain", "secret-service");
    log.debug(std::string("the Secret Service could not answer: ") +
              (error && error->message ? error->message : "no reason given"));
    return Status::notAvailable;
}

// The shared service with a session open, or the status of the failure.
struct Connected {
    Object<SecretService> service;
    OSStatus status = Status::success;
};
Connected connect() {
    GError* raw = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    Error error(raw);
    if (!service) return {nullptr, statusOf(error.get())};
    return {Object<SecretService>(service), Status::success};
}

// The string table of the attributes; the texts must outlive it.
Table attributes(const SecItemQuery& query, const std::string* accessible = nullptr) {
    Table table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>(serviceAttribute), const_cast<char*>(query.service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>(accountAttribute), const_cast<char*>(query.account.c_str()));
    if (accessible)
        g_hash_table_insert(table.get(), const_cast<char*>(accessibleAttribute),
                            const_cast<char*>(accessible->c_str()));
    return table;
}

Value secretValue(const std::string& bytes) {
    const bool text = g_utf8_validate_len(bytes.data(), bytes.size(), nullptr);
    return Value(secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()),
                                  text ? "text/plain" : "application/octet-stream"));
}

// Every item of the query, locked ones included, without unlocking any.
struct Found {
    Items items;
    OSStatus status = Status::success;
};
Found search(SecretService* service, const SecItemQuery& query) {
    Table match = attributes(query);
    GError* raw = nullptr;
    GList* items = secret_service_search_sync(service, schema(), match.get(), SECRET_SEARCH_ALL, nullptr, &raw);
    Error error(raw);
    if (error) return {nullptr, statusOf(error.get())};
    if (!items) return {nullptr, Status::itemNotFound};
    return {Items(items), Status::success};
}

bool hasDefaultCollection(SecretService* service) {
    GError* raw = nullptr;
    Object<SecretCollection> collection(
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    Error error(raw);
    return collection != nullptr;
}

// Why the Keychain cannot be used here, with the bus's own words when asked.
std::optional<std::string> missing(bool detailed) {
    GError* raw = nullptr;
    Object<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    Error error(raw);
    if (!service && !detailed) return std::string("no Secret Service is running");
    if (!service)
        return std::string("no Secret Service answers on the session bus") +
               (error && error->message ? std::string(" (") + error->message + ")" : std::string());
    Object<SecretCollection> collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                                         SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    if (!collection) return std::string("the Secret Service has no default collection");
    if (secret_collection_get_locked(collection.get())) return std::string("the default collection is locked");
    return std::nullopt;
}

bool anyLocked(GList* items) {
    for (GList* at = items; at; at = at->next)
        if (secret_item_get_locked(SECRET_ITEM(at->data))) return true;
    return false;
}

std::string attributeText(GHashTable* table, const char* name) {
    const auto* value = static_cast<const char*>(g_hash_table_lookup(table, name));
    return value ? value : "";
}

class SecretServiceKeychain : public Keychain {
public:
    SecCopyResult copyMatching(const SecItemQuery& query, SecReturn wanted) override {
        if (query.itemClass != SecClass::genericPassword) return {.status = Status::param};
        Connected connected = connect();
        if (!connected.service) return {.status = connected.status};
        Found found = search(connected.service.get(), query);
        // A service with no default collection (one restarted empty) can
        // keep no key: the read says so, as a save does.
        if (!found.items && found.status == Status::itemNotFound && !hasDefaultCollection(connected.service.get()))
            return {.status = Status::notAvailable};
        if (!found.items) return {.status = found.status};
        auto* item = SECRET_ITEM(found.items->data);
        if (wanted == SecReturn::attributes) {
            Table table(secret_item_get_attributes(item));
            gchar* label = secret_item_get_label(item);
            SecItemAttributes out{.itemClass = std::string(SecClass::genericPassword),
                                  .service = attributeText(table.get(), serviceAttribute),
                                  .account = attributeText(table.get(), accountAttribute),
                                  .label = label ? label : "",
                                  .accessible = attributeText(table.get(), accessibleAttribute)};
            g_free(label);
            return {.status = Status::success, .attributes = std::move(out)};
        }
        if (secret_item_get_locked(item)) return {.status = Status::interactionNotAllowed};
        GError* raw = nullptr;
        const bool loaded = secret_item_load_secret_sync(item, nullptr, &raw);
        Error error(raw);
        if (!loaded) return {.status = statusOf(error.get())};
        Value value(secret_item_get_secret(item));
        if (!value) return {.status = Status::interactionNotAllowed};
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return {.status = Status::success, .data = std::string(bytes ? bytes : "", bytes ? length : 0)};
    }

    OSStatus add(const SecItemAddition& item) override {
        if (item.query.itemClass != SecClass::genericPassword) return Status::param;
        Connected connected = connect();
        if (!connected.service) return connected.status;
        GError* raw = nullptr;
        Object<SecretCollection> collection(secret_collection_for_alias_sync(
            connected.service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
        Error error(raw);
        if (!collection) return error ? statusOf(error.get()) : Status::notAvailable;
        if (secret_collection_get_locked(collection.get())) return Status::interactionNotAllowed;
        Found existing = search(connected.service.get(), item.query);
        if (existing.items) return Status::duplicateItem;
        if (existing.status != Status::itemNotFound) return existing.status;
        Table table = attributes(item.query, &item.accessible);
        Value value = secretValue(item.valueData);
        Object<SecretItem> created(secret_item_create_sync(collection.get(), schema(), table.get(), item.label.c_str(),
                                                           value.get(), SECRET_ITEM_CREATE_NONE, nullptr, &raw));
        error.reset(raw);
        return created ? Status::success : statusOf(error.get());
    }

    OSStatus update(const SecItemQuery& query, const SecItemChanges& changes) override {
        Table table = attributes(query, &changes.accessible);
        Value value = secretValue(changes.valueData);
        return changeEach(query, [&](SecretItem* item, GError** error) {
            return secret_item_set_secret_sync(item, value.get(), nullptr, error) &&
                   secret_item_set_attributes_sync(item, schema(), table.get(), nullptr, error);
        });
    }

    OSStatus deleteItems(const SecItemQuery& query) override {
        return changeEach(query, [](SecretItem* item, GError** error) {
            return secret_item_delete_sync(item, nullptr, error) != FALSE;
        });
    }

    std::optional<std::string> unavailableReason() override { return missing(false); }

private:
    // Runs `change` on every item of the query once none of them is locked;
    // the first failure ends it with its status.
    static OSStatus changeEach(const SecItemQuery& query, const std::function<bool(SecretItem*, GError**)>& change) {
        if (query.itemClass != SecClass::genericPassword) return Status::param;
        Connected connected = connect();
        if (!connected.service) return connected.status;
        Found found = search(connected.service.get(), query);
        if (!found.items) return found.status;
        if (anyLocked(found.items.get())) return Status::interactionNotAllowed;
        for (GList* at = found.items.get(); at; at = at->next) {
            GError* raw = nullptr;
            const bool ok = change(SECRET_ITEM(at->data), &raw);
            Error error(raw);
            if (!ok) return statusOf(error.get());
        }
        return Status::success;
    }
};

}  // namespace

std::shared_ptr<Keychain> makeKeychain() { return std::make_shared<SecretServiceKeychain>(); }

std::optional<std::string> keychainMissing() { return missing(true); }

}  // namespace ToviPlatform::Linux
