#pragma once

#include "model/billing.h"
#include "model/record_codec.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// How a line's quantity was worked out from its window: the window as it was then, the
// item's rule and the result. A quantity that differs from `quantity` here was typed.
struct QuoteLineBilling {
    double widthCm = 0;
    double heightCm = 0;
    double windowQuantity = 1;
    double quantity = 0;
    std::string explanation;
    BillingRule rule;
    Json extra = Json::object();
    static const RecordFields<QuoteLineBilling> &fields();
};

struct QuoteLine {
    std::string id;
    std::optional<std::string> windowId; // null for lines added by hand
    std::string name;
    std::string spec;
    std::string unit = "式";
    double quantity = 1;
    double unitPrice = 0;
    double lineTotal = 0;
    // Present only on lines filled from the order library.
    std::optional<std::string> libraryItemId;
    std::optional<std::string> libraryOriginalSpec;
    std::optional<bool> libraryPricePending;
    std::optional<std::string> librarySourceNote;
    std::optional<QuoteLineBilling> billing; // only when computed from the window
    Json extra = Json::object();
    static const RecordFields<QuoteLine> &fields();
};

struct QuoteSignature {
    std::string method; // "in-person" or "line"
    std::string signerName;
    std::string signedAt;
    std::string imagePath;
    std::vector<std::string> acceptedTerms;
    Json extra = Json::object();
    static const RecordFields<QuoteSignature> &fields();
};

struct SignRequest {
    std::string id;
    std::string url;
    std::string expiresAt;
    std::string status = "pending";
    std::string createdAt;
    Json extra = Json::object();
    static const RecordFields<SignRequest> &fields();
};

struct Quote {
    std::string id;
    std::string number;
    std::string title;
    std::string status = "draft"; // draft, sent, accepted, void
    std::vector<QuoteLine> items;
    // An amount taken off the subtotal before tax, not a percentage.
    double discount = 0;
    // Hundredths of a percent: 500 is 5 %.
    long long taxRateBasisPoints = 500;
    double subtotal = 0;
    double taxAmount = 0;
    double total = 0;
    std::optional<std::string> validUntil;
    std::string paymentTerms;
    std::string notes;
    std::optional<QuoteSignature> signature;
    std::optional<SignRequest> signRequest; // absent until a signing link is made
    std::string createdAt;
    std::string updatedAt;
    Json extra = Json::object();
    static const RecordFields<Quote> &fields();
};

struct QuoteDefaults {
    std::string phone;
    std::string address;
    std::string taxId;
    std::string bankInfo;
    std::string paymentTerms = "簽約付 50%，安裝完成付 50%。";
    long long taxRateBasisPoints = 500;
    double validDays = 14;
    std::optional<std::string> billingRounding; // absent: the nearest tenth
    Json extra = Json::object();
    static const RecordFields<QuoteDefaults> &fields();
};

} // namespace corvane
