#pragma once
// The product's web addresses, in one place: the site's host that the
// information box's button and the offline texts name, the pages the
// dialogs and the login menu open, and the update site.
//
// Rules: every built-in address is on one host, and that host is a
// placeholder on the reserved ".test" domain, which never resolves on the
// internet, until the product has a site of its own. Addresses are
// https:// only.
//
// The three pages are settings (`Settings::pages`, the settings file's
// "product-pages"), so that whoever ships the program points them at a real
// site; the built-in ones stand where nothing else is set. A page from the
// file is an https address that the browser may be given, on any host.

#include "client/net/web_address.h"

#include <string>
#include <string_view>

namespace qm::client {

inline constexpr std::string_view product_site_host = "quillmere.test";
inline constexpr std::string_view product_front_page = "https://quillmere.test/";
inline constexpr std::string_view product_information_page = "https://quillmere.test/manual";
inline constexpr std::string_view product_registration_page = "https://quillmere.test/account";
// Without a trailing slash: the updater appends its paths.
inline constexpr std::string_view product_update_site = "https://quillmere.test";

struct ProductPages {
    std::string information;  // The manual and questions.
    std::string front_page;   // The web site; the login menu's "Access Account".
    std::string registration; // Creating an account.

    friend bool operator==(const ProductPages&, const ProductPages&) = default;
};

inline ProductPages built_in_product_pages()
{
    return { std::string(product_information_page), std::string(product_front_page),
        std::string(product_registration_page) };
}

// Whether a page the settings name may stand for one of the product's.
inline bool is_product_page(std::string_view address)
{
    return address.starts_with("https://") && is_openable_web_address(address);
}

namespace product_site_detail {

constexpr bool on_site(std::string_view address)
{
    constexpr std::string_view scheme = "https://";
    if (!address.starts_with(scheme))
        return false;
    address.remove_prefix(scheme.size());
    return address.starts_with(product_site_host)
        && (address.size() == product_site_host.size() || address[product_site_host.size()] == '/');
}

} // namespace product_site_detail

static_assert(product_site_host.ends_with(".test"));
static_assert(product_site_detail::on_site(product_front_page) && product_site_detail::on_site(product_information_page)
    && product_site_detail::on_site(product_registration_page) && product_site_detail::on_site(product_update_site)
    && !product_update_site.ends_with('/'));

} // namespace qm::client
