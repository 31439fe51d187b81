/*
 * Checks that dominantLanguage names the language of a text by its code, or gives no value when
 * the text doesn't settle it. One table covers single languages and undecided input; a second test
 * mixes scripts within a sentence.
 */
#include "ToviPlatform/Text/Language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ToviPlatform::Text {
namespace {

// A language of std::nullopt means that no answer is the expected result.
struct Case {
    const char* text;
    std::optional<std::string> language;
};

TEST(DominantLanguage, TellsTheLanguageOrNothingWhenUnsure) {
    // Script alone can't settle several rows: Russian and Ukrainian share Cyrillic, and the first
    // eight share Latin. Kana beside Han must read as ja, Han alone as zh.
    const Case cases[] = {
        {"The file is saved in your Documents folder and the window is closed.", "en"},
        {"Die Datei ist gespeichert und das Fenster ist nicht mehr offen.", "de"},
        {"Le fichier est enregistré dans le dossier et la fenêtre est fermée.", "fr"},
        {"El archivo está guardado en la carpeta y la ventana se cerró para siempre.", "es"},
        {"Il file è stato salvato nella cartella e la finestra non è più aperta.", "it"},
        {"O arquivo foi salvo na pasta e a janela não está mais aberta para você.", "pt"},
        {"Het bestand is opgeslagen en het venster is niet meer open.", "nl"},
        {"Filen är sparad och fönstret är inte längre öppet för dig.", "sv"},
        {"ファイルを保存しました。ウィンドウを閉じます。", "ja"},
        {"文件已经保存在文件夹中。", "zh"},
        {"파일을 저장했습니다.", "ko"},
        {"Файл сохранён в папке, окно закрыто.", "ru"},
        {"Файл збережено в папці, вікно закрите.", "uk"},
        {"Το αρχείο αποθηκεύτηκε στον φάκελο.", "el"},
        {"הקובץ נשמר בתיקייה.", "he"},
        {"تم حفظ الملف في المجلد.", "ar"},
        {"ไฟล์ถูกบันทึกแล้ว", "th"},
        {"फ़ाइल फ़ोल्डर में सहेजी गई है।", "hi"},
        // Too little to tell, or nothing to read.
        {"Done.", std::nullopt},
        {"OK", std::nullopt},
        {"", std::nullopt},
        {"12:45 — 3 × 4 = 12 !!", std::nullopt},
        // Half one script, half another: no script holds most of the letters.
        {"abcd абвг", std::nullopt},
        // As many common words of two languages.
        {"the and le et", std::nullopt},
        // Ill-formed bytes read as replacement characters, which are no letters.
        {"\xff\xfe the file is here and it is saved", "en"},
    };
    // All rows share this one expectation, so the text is printed to show which row failed.
    for (const auto& c : cases) EXPECT_EQ(dominantLanguage(c.text), c.language) << c.text;
}

TEST(DominantLanguage, TheScriptOfMostLettersDecides) {
    // Cyrillic has 26 letters here against 9 Latin ones in "Documents", so the foreign word must
    // not sway the result.
    EXPECT_EQ(dominantLanguage("Сохранено в папке Documents, окно закрыто."), "ru");
    // Two Han characters among 32 Latin letters must not turn the answer to zh or ja.
    EXPECT_EQ(dominantLanguage("The file 報告 is saved and it is in the folder."), "en");
}

}  // namespace
}  // namespace ToviPlatform::Text
