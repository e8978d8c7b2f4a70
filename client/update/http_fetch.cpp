#include "client/update/http_fetch.h"
#include "types/shared_library.h"

// The calls go through our own table (below): libcurl's checking macros
// would stand in the way of calls through pointers.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <optional>

namespace qm::client {

namespace {

// libcurl is opened when the updater first fetches, not linked: it brings
// two dozen libraries of its own (LDAP, Kerberos, SSH, GnuTLS and more)
// whose loading every start paid for, also the many that never update.
struct CurlFunctions {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The soname of the libcurl we build against.
constexpr const char* curl_library = "libcurl.so.4";

[[nodiscard]] Result<CurlFunctions> open_curl()
{
    TRY_ASSIGN(const SharedLibrary library, open_shared_library(curl_library));
    CurlFunctions curl;
    const auto load = [&](auto& slot, const char* name) { return load_function(library, slot, name); };
    TRY(load(curl.global_init, "curl_global_init"));
    TRY(load(curl.easy_init, "curl_easy_init"));
    TRY(load(curl.easy_setopt, "curl_easy_setopt"));
    TRY(load(curl.easy_perform, "curl_easy_perform"));
    TRY(load(curl.easy_getinfo, "curl_easy_getinfo"));
    TRY(load(curl.easy_strerror, "curl_easy_strerror"));
    TRY(load(curl.easy_cleanup, "curl_easy_cleanup"));
    TRY(load(curl.slist_append, "curl_slist_append"));
    TRY(load(curl.slist_free_all, "curl_slist_free_all"));
    // libcurl wants its global set-up done once before handles are made.
    curl.global_init(CURL_GLOBAL_DEFAULT);
    return curl;
}

// Opened once per process, under a lock: the two update threads may both
// be first. Later calls return the first call's result.
[[nodiscard]] Result<CurlFunctions> curl_functions()
{
    static std::mutex mutex;
    static std::optional<Result<CurlFunctions>> result;
    const std::lock_guard lock(mutex);
    if (!result)
        result = open_curl();
    return *result;
}

struct EasyDeleter {
    CurlFunctions curl;
    void operator()(CURL* handle) const { curl.easy_cleanup(handle); }
};

struct ListDeleter {
    CurlFunctions curl;
    void operator()(curl_slist* list) const { curl.slist_free_all(list); }
};

struct Transfer {
    std::vector<uint8_t> body;
    uint64_t limit = 0;
    bool over_limit = false;
    const FetchProgress* progress = nullptr;
};

size_t take_piece(char* data, size_t size, size_t count, void* user)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer.body.size() + length > transfer.limit) {
        transfer.over_limit = true;
        return 0; // Ends the transfer with a write error.
    }
    transfer.body.insert(transfer.body.end(), data, data + length);
    if (transfer.progress && *transfer.progress)
        (*transfer.progress)(transfer.body.size());
    return length;
}

// Errors after the answer began are failures of reading the body.
bool is_reading_error(CURLcode code, bool body_started)
{
    switch (code) {
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
        return true;
    case CURLE_RECV_ERROR:
    case CURLE_OPERATION_TIMEDOUT:
        return body_started;
    default:
        return false;
    }
}

} // namespace

Result<std::vector<uint8_t>> http_fetch(
    const HttpAgent& agent, const std::string& address, uint64_t limit, const FetchProgress& progress)
{
    TRY_ASSIGN(const CurlFunctions functions, with_context(curl_functions(), "asking " + address));
    const std::unique_ptr<CURL, EasyDeleter> handle(functions.easy_init(), EasyDeleter { functions });
    if (!handle)
        return with_context(Result<std::vector<uint8_t>>(fail("can't make a transfer")), "asking " + address);
    CURL* curl = handle.get();

    Transfer transfer;
    transfer.limit = limit;
    transfer.progress = &progress;
    char error_text[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, ListDeleter> resolve(nullptr, ListDeleter { functions });
    for (const std::string& entry : agent.resolve)
        resolve.reset(functions.slist_append(resolve.release(), entry.c_str()));
    // The options below are set through the table's entry, under its usual name.
    const auto curl_easy_setopt = functions.easy_setopt;

    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (agent.ca_file) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, agent.ca_file->c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (resolve)
        curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(agent.connect_timeout.count()));
    // A stretch of the response time-out without a byte ends the transfer,
    // whether the answer has not begun or has stalled.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(agent.response_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT,
        long((agent.connect_timeout + agent.response_timeout + agent.body_timeout).count()));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(std::min<uint64_t>(limit, INT64_MAX)));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_piece);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode code = functions.easy_perform(curl);
    if (code == CURLE_OK)
        return std::move(transfer.body);
    long response_code = 0;
    functions.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response_code);
    if (transfer.over_limit || code == CURLE_FILESIZE_EXCEEDED)
        return with_context(Result<std::vector<uint8_t>>(fail("more than {} bytes", limit)), "reading " + address);
    const std::string cause = error_text[0] ? std::string(error_text) : std::string(functions.easy_strerror(code));
    const bool body_started = response_code != 0 && !transfer.body.empty();
    return with_context(
        Result<std::vector<uint8_t>>(fail(cause)), (is_reading_error(code, body_started) ? "reading " : "asking ") + address);
}

} // namespace qm::client
