#pragma once
// The messaging backend's own error. Its text goes to the user unchanged.
#include <stdexcept>
#include <string>

class MessagesError : public std::runtime_error {
public:
    enum class Case {
        unavailable,   // something the operation needs is missing yet
        refused,       // a check refused it; the text is the sentence for the user
    };

    MessagesError(Case which, std::string text) : std::runtime_error(text), case_(which), text_(std::move(text)) {}
    static MessagesError unavailable(std::string text) { return {Case::unavailable, std::move(text)}; }
    static MessagesError refused(std::string text) { return {Case::refused, std::move(text)}; }

    Case which() const noexcept { return case_; }
    const std::string& text() const noexcept { return text_; }

    bool operator==(const MessagesError& other) const { return case_ == other.case_ && text_ == other.text_; }

private:
    Case case_;
    std::string text_;
};
