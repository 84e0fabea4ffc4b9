/*
 * Drives gtk::message_box with scripted DialogResponder answers and checks what comes back: the
 * value returned, the title and text the dialog showed, and its buttons, focus, icon, wrapping and
 * translated titles. Each test arms a fresh DialogResponder before it calls message_box, because
 * message_box returns only once the queued answer ends the dialog. Steps queued with then() run
 * against the open dialog, in order, before the final answer. The table-driven tests wrap each row
 * in SCOPED_TRACE, so a failure names the kind, the default button and the ending.
 */
#include "gtk/MessageBox.h"

#include "DialogResponder.h"
#include "FindWidget.h"
#include "GuiEnvironment.h"
#include "Screenshot.h"

#include <gdk/gdkkeysyms.h>
#include <libintl.h>

#include <clocale>

namespace {

using gtk::MessageKind;
using MessageBoxTest = GuiTest;

// The ways a test ends a box: clicking Yes or No, answering its single button with a reject
// response, closing the window, or pressing Escape or Enter.
enum class Ending { Yes, No, Close, CloseWindow, Escape, Enter };

// Gives the wording for the trace message. The return after the switch serves only values outside
// the enum.
const char* name(Ending ending) {
  switch (ending) {
  case Ending::Yes: return "Yes";
  case Ending::No: return "No";
  case Ending::Close: return "the only button";
  case Ending::CloseWindow: return "closing the window";
  case Ending::Escape: return "Escape";
  case Ending::Enter: return "Enter";
  }
  return "";
}

// Queues the one answer that ends the box. Close is sent as GTK_RESPONSE_REJECT rather than as a
// click, and the keys go to the dialog as key presses.
void arm(DialogResponder& answers, Ending ending) {
  switch (ending) {
  case Ending::Yes: answers.click("yes"); break;
  case Ending::No: answers.click("no"); break;
  case Ending::Close: answers.respond(GTK_RESPONSE_REJECT); break;
  case Ending::CloseWindow: answers.close(); break;
  case Ending::Escape: answers.key(GDK_Escape); break;
  case Ending::Enter: answers.key(GDK_Return); break;
  }
}

} // namespace

TEST_F(MessageBoxTest, EveryKindEndsWithItsAnswer) {
  // Each row gives the kind, whether No is the default, how the box ends, the value message_box
  // must return, and the title shown. On Question and Warning, answer_yes comes only from Yes, or
  // from Enter while Yes is the default. Every ending of Error, Information or Ok gives
  // answer_yes. Ok is titled Information, and the last row casts 7 to MessageKind to expect an
  // unknown kind to act as an Error box.
  const struct {
    MessageKind kind;
    bool defaultNo;
    Ending ending;
    int answer;
    const char* title;
  } cases[] = {
      {MessageKind::Question, false, Ending::Yes, gtk::answer_yes, "Question"},
      {MessageKind::Question, false, Ending::No, gtk::answer_other, "Question"},
      {MessageKind::Question, false, Ending::CloseWindow, gtk::answer_other, "Question"},
      {MessageKind::Question, false, Ending::Escape, gtk::answer_other, "Question"},
      {MessageKind::Question, false, Ending::Enter, gtk::answer_yes, "Question"},
      {MessageKind::Question, true, Ending::Enter, gtk::answer_other, "Question"},
      {MessageKind::Warning, false, Ending::Yes, gtk::answer_yes, "Warning"},
      {MessageKind::Warning, true, Ending::No, gtk::answer_other, "Warning"},
      {MessageKind::Warning, true, Ending::Enter, gtk::answer_other, "Warning"},
      {MessageKind::Warning, true, Ending::Escape, gtk::answer_other, "Warning"},
      {MessageKind::Error, false, Ending::Close, gtk::answer_yes, "Error"},
      {MessageKind::Error, false, Ending::CloseWindow, gtk::answer_yes, "Error"},
      {MessageKind::Error, false, Ending::Escape, gtk::answer_yes, "Error"},
      {MessageKind::Information, false, Ending::Enter, gtk::answer_yes, "Information"},
      {MessageKind::Ok, false, Ending::CloseWindow, gtk::answer_yes, "Information"},
      {static_cast<MessageKind>(7), false, Ending::Close, gtk::answer_yes, "Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " default No " << c.defaultNo
                                    << ", " << name(c.ending));
    // A new responder per row, so seen() and finished() hold only this row's dialog.
    DialogResponder answers;
    arm(answers, c.ending);
    EXPECT_EQ(gtk::message_box(c.kind, "Text", nullptr,
                               c.defaultNo ? gtk::DefaultButton::No : gtk::DefaultButton::Yes),
              c.answer);
    // finished() shows the armed answer was used, and the size check shows exactly one dialog
    // opened.
    EXPECT_TRUE(answers.finished());
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, c.title);
    EXPECT_EQ(answers.seen()[0].text, "Text");
  }
}

TEST_F(MessageBoxTest, ButtonsIconAndFocusFollowTheKind) {
  const struct {
    MessageKind kind;
    bool defaultNo;
    // Lists the button labels, joined by single spaces.
    const char* buttons; // stock ids, in the order added
    const char* focused;
    const char* icon;
  } cases[] = {
      {MessageKind::Question, false, "gtk-no gtk-yes", "gtk-yes", GTK_STOCK_DIALOG_QUESTION},
      {MessageKind::Warning, true, "gtk-no gtk-yes", "gtk-no", GTK_STOCK_DIALOG_WARNING},
      {MessageKind::Error, false, "gtk-close", "gtk-close", GTK_STOCK_DIALOG_ERROR},
      {MessageKind::Information, false, "gtk-close", "gtk-close", GTK_STOCK_DIALOG_INFO},
      {MessageKind::Ok, false, "gtk-ok", "gtk-ok", GTK_STOCK_DIALOG_INFO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    DialogResponder answers;
    answers
        .then([&](GtkWindow* dialog) {
          std::string buttons;
          // gtk_container_get_children returns a new list that the caller must free; only the list
          // is freed, not the buttons.
          GList* children =
              gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(dialog)->action_area));
          // Walks the children from last to first, and the joined labels must match that order.
          for (GList* item = g_list_last(children); item != nullptr; item = item->prev) {
            if (!buttons.empty())
              buttons += " ";
            buttons += gtk_button_get_label(GTK_BUTTON(item->data));
          }
          g_list_free(children);
          EXPECT_EQ(buttons, c.buttons);
          // The focused widget must be the default button; with DefaultButton::No on Warning it is
          // gtk-no.
          GtkWidget* focus = gtk_window_get_focus(dialog);
          ASSERT_TRUE(GTK_IS_BUTTON(focus));
          EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(focus)), c.focused);
          // Stock buttons carry images of their own, so the icon is taken as an image that has no
          // button ancestor. The last such image found wins.
          GtkWidget* icon = nullptr;
          for (GtkWidget* widget : all_widgets(GTK_WIDGET(dialog))) {
            if (GTK_IS_IMAGE(widget) && gtk_widget_get_ancestor(widget, GTK_TYPE_BUTTON) == nullptr)
              icon = widget;
          }
          ASSERT_NE(icon, nullptr);
          gchar* stock = nullptr;
          // The stock id is owned by the image, so it is compared and not freed.
          gtk_image_get_stock(GTK_IMAGE(icon), &stock, nullptr);
          EXPECT_STREQ(stock, c.icon);
          EXPECT_TRUE(gtk_window_get_modal(dialog));
        })
        .respond(GTK_RESPONSE_REJECT);
    // The return value is not checked here; the reject response only closes each box after the
    // checks.
    gtk::message_box(c.kind, "Text", nullptr,
                     c.defaultNo ? gtk::DefaultButton::No : gtk::DefaultButton::Yes);
  }
}

// Callers put paths, models and serials into the text: they show as they are.
TEST_F(MessageBoxTest, TextIsShownAsItIs) {
  // Ampersands, angle brackets, markup tags, percent signs and quotes must all come back from
  // seen() byte for byte.
  for (const char* text : {"A&B <1>", "Cannot open /tmp/<b>x</b>.txt", "50% & \"quoted\""}) {
    DialogResponder answers;
    answers.respond(GTK_RESPONSE_REJECT);
    gtk::message_box(MessageKind::Error, text, nullptr);
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, text);
  }
}

TEST_F(MessageBoxTest, LongTextsWrapInsideTheScreen) {
  std::string text;
  // Sixty sentences, far more than one line can hold.
  for (int i = 0; i < 60; ++i)
    text += "A long message word " + std::to_string(i) + ". ";
  DialogResponder answers;
  answers
      .then([](GtkWindow* dialog) {
        // Lets the dialog finish sizing itself before its allocation is read. Being narrower than
        // 700 and taller than 100 shows the text wrapped instead of widening the box.
        flush_events();
        EXPECT_LT(GTK_WIDGET(dialog)->allocation.width, 700);
        EXPECT_GT(GTK_WIDGET(dialog)->allocation.height, 100);
      })
      .respond(GTK_RESPONSE_REJECT);
  gtk::message_box(MessageKind::Information, text, nullptr);
}

// The lines of a list (lines that begin with blanks, as the drives of a wipe) are set in by their
// blanks, and one too long for the box goes on under its own beginning, not at the box's edge;
// the text around the list keeps its lines and its empty line.
TEST_F(MessageBoxTest, ListItemsWrapUnderTheirOwnBeginning) {
  // A model name and twelve serials joined by " / ", longer than one line of the box.
  std::string item = "WDC WD140EDGZ-11B2DA2";
  for (int i = 0; i < 12; ++i)
    item += " / WD-WCC6Y0LX123456" + std::to_string(i);
  // The intro, two items each set in by four blanks, an empty line, and the question.
  const std::string text = "This operation will wipe 2 drives.\n    " + item +
                           "\n    Short (1.000TB)\n\nAre you sure you want to continue?";
  DialogResponder answers;
  answers
      .then([&](GtkWindow* dialog) {
        flush_events();
        std::vector<GtkWidget*> labels;
        for (GtkWidget* widget : all_widgets(GTK_WIDGET(dialog)))
          if (GTK_IS_LABEL(widget) && gtk_widget_get_ancestor(widget, GTK_TYPE_BUTTON) == nullptr)
            labels.push_back(widget);
        // One label per part is expected: the intro, each item, and the question together with the
        // empty line before it.
        ASSERT_EQ(labels.size(), 4u);
        GtkWidget* body = labels[0];
        // Climbs from the intro label to the widget whose accessible id is "message", so every
        // offset is measured against the message body.
        while (accessible_id_of(body) != "message")
          body = gtk_widget_get_parent(body);
        // Where each label's text begins in the body, and how high it is.
        std::vector<int> left, height;
        for (GtkWidget* label : labels) {
          gint x = 0, y = 0;
          ASSERT_TRUE(gtk_widget_translate_coordinates(label, body, 0, 0, &x, &y));
          left.push_back(x);
          height.push_back(label->allocation.height);
        }
        // Both items start at the same inset of more than 10 pixels, and the intro and the
        // question start at the body's edge.
        EXPECT_EQ(left[0], 0);
        EXPECT_GT(left[1], 10) << "the long item is set in";
        EXPECT_EQ(left[2], left[1]);
        EXPECT_EQ(left[3], 0);
        // The long item must take more than two lines of height. The last label is taller than a
        // one-line item because it also holds the empty line.
        EXPECT_GT(height[1], 2 * height[2]) << "the long item wraps, in its own place";
        EXPECT_GT(height[3], height[2]) << "the empty line before the question";
        EXPECT_LT(GTK_WIDGET(dialog)->allocation.width, 700);
      })
      .then([](GtkWindow* dialog) { save_screenshot(GTK_WIDGET(dialog), "MessageBox-list"); })
      .respond(GTK_RESPONSE_REJECT);
  gtk::message_box(MessageKind::Warning, text, nullptr, gtk::DefaultButton::No);
  ASSERT_EQ(answers.seen().size(), 1u);
  // The reported text drops the items' leading blanks and keeps every line break, including the
  // empty line.
  EXPECT_EQ(answers.seen()[0].text, "This operation will wipe 2 drives.\n" + item +
                                        "\nShort (1.000TB)\n\nAre you sure you want to continue?");
}

// A word wider than a line of the box (a serial or a path without a break) is shortened in the
// middle: the box stays narrow, and the word keeps its beginning and its end, in whole
// characters. A word that fits stays whole.
TEST_F(MessageBoxTest, AWordWiderThanALineIsShortenedInTheMiddle) {
  // Builds a 200-character serial from a 34-character set. It has no blank, so it cannot wrap.
  std::string serial = "S7";
  while (serial.size() < 200)
    serial += "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ"[serial.size() % 34];
  // 150 repeats of one two-byte sequence, 300 bytes in all, so a cut between bytes rather than
  // between characters would show.
  std::string umlauts;
  for (int i = 0; i < 150; ++i)
    umlauts += "\xc3\xa4";
  // A 250-character directory name with no break point.
  const std::string path = "/tmp/" + std::string(250, 'd') + "/wipe.txt";
  const struct {
    const char* name;
    std::string before; // the text before the word, and as the box shows it
    std::string shownBefore;
    std::string word;
    std::string after;
  } cases[] = {
      {"a serial in a list", "Wipe?\n    Model 7 / ", "Wipe?\nModel 7 / ", serial, " (1.000TB)"},
      {"a path", "Cannot open file\n", "Cannot open file\n", path, ""},
      {"two-byte characters", "", "", umlauts, " end"},
      {"a serial that fits", "Serial: ", "Serial: ", "WD-WCC6Y0LX123456", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialogResponder answers;
    answers
        .then([](GtkWindow* dialog) {
          flush_events();
          EXPECT_LT(GTK_WIDGET(dialog)->allocation.width, 700);
        })
        .respond(GTK_RESPONSE_REJECT);
    gtk::message_box(MessageKind::Error, c.before + c.word + c.after, nullptr);
    ASSERT_EQ(answers.seen().size(), 1u);
    const std::string& text = answers.seen()[0].text;
    // The shown text must begin with shownBefore and end with after. Whatever lies between is the
    // word as displayed.
    ASSERT_EQ(text.rfind(c.shownBefore, 0), 0u) << text;
    ASSERT_GE(text.size(), c.shownBefore.size() + c.after.size());
    ASSERT_EQ(text.compare(text.size() - c.after.size(), c.after.size(), c.after), 0) << text;
    const std::string shown =
        text.substr(c.shownBefore.size(), text.size() - c.shownBefore.size() - c.after.size());
    // Only the fitting serial is shorter than 20 bytes, and it must stay whole.
    if (c.word.size() < 20) {
      EXPECT_EQ(shown, c.word);
      continue;
    }
    // The shortened word must still be valid UTF-8, so no character was split.
    ASSERT_TRUE(g_utf8_validate(shown.c_str(), -1, nullptr)) << shown;
    const std::string mark = "\u2026\u2060"; // an ellipsis, and no line break after it
    const std::size_t at = shown.find(mark);
    ASSERT_NE(at, std::string::npos) << shown;
    const std::string head = shown.substr(0, at);
    const std::string tail = shown.substr(at + mark.size());
    // The head must be a prefix of the word and the tail a suffix of it.
    EXPECT_EQ(c.word.rfind(head, 0), 0u) << head;
    EXPECT_EQ(c.word.compare(c.word.size() - tail.size(), tail.size(), tail), 0) << tail;
    // Lengths are counted in characters, not bytes. The cut is centred: the head has as many
    // characters as the tail or one more, for example 21 and 20. The tail must keep more than 10
    // characters.
    const long headLength = g_utf8_strlen(head.c_str(), -1);
    const long tailLength = g_utf8_strlen(tail.c_str(), -1);
    EXPECT_GT(tailLength, 10);
    EXPECT_TRUE(headLength == tailLength || headLength == tailLength + 1)
        << headLength << " and " << tailLength;
  }
}

TEST_F(MessageBoxTest, TitlesAreTranslated) {
  // Setting the German locale and LANGUAGE makes gettext pick the German catalog for the titles.
  if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (./dev deps installs it)";
  g_setenv("LANGUAGE", "de", TRUE);
  DialogResponder answers;
  // One reject for each of the two boxes, used in order.
  answers.respond(GTK_RESPONSE_REJECT).respond(GTK_RESPONSE_REJECT);
  gtk::message_box(MessageKind::Error, "Text", nullptr);
  gtk::message_box(MessageKind::Warning, "Text", nullptr);
  // Both settings are restored before the asserts, so a failing assert does not leave the German
  // locale for later tests.
  setlocale(LC_ALL, "C.UTF-8");
  g_unsetenv("LANGUAGE");
  ASSERT_EQ(answers.seen().size(), 2u);
  EXPECT_EQ(answers.seen()[0].title, "Fehler");
  EXPECT_EQ(answers.seen()[1].title, "Warnung");
}
