#include "host/x11/apple_script_eval.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <vector>

namespace host::x11::apple_script {
namespace {

// --- tokens ----------------------------------------------------------------------

enum class Kind { Word, String, Symbol, Newline, End };

struct Token {
  Kind kind;
  std::string text;  // a word in lower case, a string's value, a symbol
};

struct ScriptError {
  std::string message;
};

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

bool word_char(char c, bool first) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

std::vector<Token> tokenize(std::string_view source) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < source.size()) {
    char c = source[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '\n' || c == '\r') {
      tokens.push_back({Kind::Newline, ""});
      ++i;
    } else if (c == '-' && i + 1 < source.size() && source[i + 1] == '-') {
      while (i < source.size() && source[i] != '\n' && source[i] != '\r') ++i;
    } else if (c == '"') {
      std::string value;
      ++i;
      for (;;) {
        if (i >= source.size()) throw ScriptError{"Expected \"\"\" but found end of script."};
        char s = source[i++];
        if (s == '"') break;
        if (s != '\\') {
          value += s;
          continue;
        }
        if (i >= source.size()) throw ScriptError{"Expected \"\"\" but found end of script."};
        char e = source[i++];
        switch (e) {
          case '"': value += '"'; break;
          case '\\': value += '\\'; break;
          case 'n': value += '\n'; break;
          case 'r': value += '\r'; break;
          case 't': value += '\t'; break;
          default: throw ScriptError{"Expected \"\"\" but found unknown token."};
        }
      }
      tokens.push_back({Kind::String, std::move(value)});
    } else if (word_char(c, true)) {
      std::size_t start = i;
      while (i < source.size() && word_char(source[i], false)) ++i;
      tokens.push_back({Kind::Word, lower_ascii(std::string(source.substr(start, i - start)))});
    } else if (c == '&' || c == '(' || c == ')' || c == '=') {
      tokens.push_back({Kind::Symbol, std::string(1, c)});
      ++i;
    } else {
      throw ScriptError{"Expected expression but found unknown token."};
    }
  }
  tokens.push_back({Kind::End, ""});
  return tokens;
}

// --- syntax ----------------------------------------------------------------------

struct Expression {
  enum class Type { Text, Reference, Join } type;
  std::string text;  // the text, or the reference's words
  std::vector<Expression> parts;
};

struct Statement;
using Block = std::vector<Statement>;

struct Branch {
  std::optional<std::pair<Expression, Expression>> condition;  // none: `else`
  bool negated = false;
  Block body;
};

struct Statement {
  enum class Type { Set, If, Try, Tell, Return } type;
  std::string name;  // Set: the variable; Tell: the application
  std::optional<Expression> value;
  std::vector<Branch> branches;  // If
  Block body;                    // Try, Tell
  Block on_error;                // Try
};

constexpr int kMaxNesting = 64;

// Words that end a reference.
bool ends_reference(const Token& token) {
  if (token.kind == Kind::Word) return token.text == "then" || token.text == "is" || token.text == "to";
  return token.kind != Kind::String;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

  Block script() {
    Block block = statements(0);
    if (peek().kind != Kind::End) fail("end of script", peek());
    return block;
  }

 private:
  const Token& peek() const { return m_tokens[m_at]; }
  const Token& next() { return m_tokens[m_at < m_tokens.size() - 1 ? m_at++ : m_at]; }
  bool at_word(std::string_view word) const { return peek().kind == Kind::Word && peek().text == word; }
  bool at_word_after(std::string_view first, std::string_view second) const {
    return at_word(first) && m_tokens[m_at + 1].kind == Kind::Word && m_tokens[m_at + 1].text == second;
  }

  [[noreturn]] static void fail(const std::string& expected, const Token& found) {
    std::string what = found.kind == Kind::End       ? "end of script"
                       : found.kind == Kind::Newline ? "end of line"
                       : found.kind == Kind::String  ? "string"
                       : found.kind == Kind::Symbol  ? "\"" + found.text + "\""
                                                     : "identifier";
    throw ScriptError{"Expected " + expected + " but found " + what + "."};
  }

  void expect_word(std::string_view word) {
    if (!at_word(word)) fail("\"" + std::string(word) + "\"", peek());
    next();
  }
  void end_of_line() {
    if (peek().kind != Kind::Newline && peek().kind != Kind::End) fail("end of line", peek());
    while (peek().kind == Kind::Newline) next();
  }
  void end_of(std::string_view what) {
    expect_word("end");
    if (at_word(what)) next();
    end_of_line();
  }

  // Statements up to a line that ends or divides the enclosing block.
  Block statements(int depth) {
    if (depth > kMaxNesting) throw ScriptError{"The script is nested too deeply."};
    Block block;
    while (peek().kind == Kind::Newline) next();
    while (peek().kind != Kind::End && !at_word("end") && !at_word("else") && !at_word_after("on", "error")) {
      block.push_back(statement(depth));
    }
    return block;
  }

  Statement statement(int depth) {
    const Token& first = peek();
    if (first.kind != Kind::Word) fail("expression", first);
    if (first.text == "set") {
      next();
      if (peek().kind != Kind::Word) fail("variable name", peek());
      Statement s{Statement::Type::Set, next().text, {}, {}, {}, {}};
      expect_word("to");
      s.value = expression();
      end_of_line();
      return s;
    }
    if (first.text == "return") {
      next();
      Statement s{Statement::Type::Return, "", {}, {}, {}, {}};
      if (peek().kind != Kind::Newline && peek().kind != Kind::End) s.value = expression();
      end_of_line();
      return s;
    }
    if (first.text == "if") return if_statement(depth);
    if (first.text == "try") {
      next();
      end_of_line();
      Statement s{Statement::Type::Try, "", {}, {}, statements(depth + 1), {}};
      if (at_word_after("on", "error")) {
        next();
        next();
        if (peek().kind == Kind::Word) next();  // the message's variable is not kept
        end_of_line();
        s.on_error = statements(depth + 1);
      }
      end_of("try");
      return s;
    }
    if (first.text == "tell") {
      next();
      expect_word("application");
      if (peek().kind != Kind::String) fail("application name", peek());
      Statement s{Statement::Type::Tell, next().text, {}, {}, {}, {}};
      end_of_line();
      s.body = statements(depth + 1);
      end_of("tell");
      return s;
    }
    fail("command", first);
  }

  Statement if_statement(int depth) {
    Statement s{Statement::Type::If, "", {}, {}, {}, {}};
    next();  // if
    s.branches.push_back(conditional_branch(depth));
    while (at_word("else")) {
      next();
      if (at_word("if")) {
        next();
        s.branches.push_back(conditional_branch(depth));
      } else {
        end_of_line();
        s.branches.push_back(Branch{std::nullopt, false, statements(depth + 1)});
        break;
      }
    }
    end_of("if");
    return s;
  }

  Branch conditional_branch(int depth) {
    Branch branch;
    Expression left = expression();
    if (at_word("is")) {
      next();
      if (at_word("not")) {
        next();
        branch.negated = true;
      }
    } else if (peek().kind == Kind::Symbol && peek().text == "=") {
      next();
    } else {
      fail("\"then\"", peek());
    }
    Expression right = expression();
    branch.condition = std::make_pair(std::move(left), std::move(right));
    expect_word("then");
    end_of_line();
    branch.body = statements(depth + 1);
    return branch;
  }

  Expression expression() {
    Expression first = term();
    if (!(peek().kind == Kind::Symbol && peek().text == "&")) return first;
    Expression join{Expression::Type::Join, "", {}};
    join.parts.push_back(std::move(first));
    while (peek().kind == Kind::Symbol && peek().text == "&") {
      next();
      join.parts.push_back(term());
    }
    return join;
  }

  Expression term() {
    const Token& token = peek();
    if (token.kind == Kind::String) return Expression{Expression::Type::Text, next().text, {}};
    if (token.kind == Kind::Symbol && token.text == "(") {
      next();
      Expression inner = expression();
      if (!(peek().kind == Kind::Symbol && peek().text == ")")) fail("\")\"", peek());
      next();
      return inner;
    }
    if (token.kind != Kind::Word || ends_reference(token)) fail("expression", token);
    std::string words;
    while (peek().kind == Kind::Word && !ends_reference(peek())) {
      if (!words.empty()) words += ' ';
      words += next().text;
    }
    return Expression{Expression::Type::Reference, words, {}};
  }

  std::vector<Token> m_tokens;
  std::size_t m_at = 0;
};

// --- evaluation ------------------------------------------------------------------

struct Returned {
  std::optional<std::string> value;
};

class Evaluator {
 public:
  explicit Evaluator(Applications& applications) : m_applications(applications) {}

  std::optional<std::string> run(const Block& script) {
    try {
      execute(script);
    } catch (Returned& returned) {
      return returned.value;
    }
    return std::nullopt;
  }

 private:
  void execute(const Block& block) {
    for (const auto& statement : block) execute(statement);
  }

  void execute(const Statement& s) {
    switch (s.type) {
      case Statement::Type::Set:
        m_variables[s.name] = evaluate(*s.value);
        break;
      case Statement::Type::Return:
        throw Returned{s.value ? std::optional<std::string>(evaluate(*s.value)) : std::nullopt};
      case Statement::Type::If:
        for (const auto& branch : s.branches) {
          if (!branch.condition || equal_ignoring_case(evaluate(branch.condition->first),
                                                       evaluate(branch.condition->second)) != branch.negated) {
            execute(branch.body);
            break;
          }
        }
        break;
      case Statement::Type::Try:
        try {
          execute(s.body);
        } catch (const ScriptError&) {
          execute(s.on_error);
        }
        break;
      case Statement::Type::Tell:
        m_told.push_back(s.name);
        try {
          execute(s.body);
        } catch (...) {
          m_told.pop_back();
          throw;
        }
        m_told.pop_back();
        break;
    }
  }

  std::string evaluate(const Expression& e) {
    switch (e.type) {
      case Expression::Type::Text:
        return e.text;
      case Expression::Type::Join: {
        std::string joined;
        for (const auto& part : e.parts) joined += evaluate(part);
        return joined;
      }
      case Expression::Type::Reference:
        break;
    }
    if (auto it = m_variables.find(e.text); it != m_variables.end()) return it->second;
    if (m_told.empty()) {
      if (e.text.find(' ') == std::string::npos) throw ScriptError{"The variable " + e.text + " is not defined."};
      throw ScriptError{"Can\u2019t get " + e.text + "."};
    }
    std::string error;
    if (auto value = m_applications.get(m_told.back(), e.text, error)) return *value;
    throw ScriptError{error.empty() ? "Can\u2019t get " + e.text + "." : error};
  }

  Applications& m_applications;
  std::map<std::string, std::string> m_variables;
  std::vector<std::string> m_told;
};

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  auto unicode = [](std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  };
  return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

Outcome run(std::string_view source, Applications& applications) {
  try {
    Block script = Parser(tokenize(source)).script();
    return Outcome{Evaluator(applications).run(script), std::nullopt};
  } catch (const ScriptError& error) {
    return Outcome{std::nullopt, error.message};
  }
}

}  // namespace host::x11::apple_script
