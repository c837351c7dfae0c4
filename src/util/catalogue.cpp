// SPDX-License-Identifier: MIT
// The message catalogue: every text the program shows, in nine languages.
// Its length is the table itself: one row per message and language, data
// and no logic, read together by translators.
//
// One block per language, in the order of the language bases. Translators:
// keep the placeholders of the English text, in the same order, and end 265
// and 266 with "\r\n". Each language's texts must also survive the legacy
// encodings its users may still run (KOI8-R, ISO 8859-1, ISO 8859-2,
// EUC-JP), so use no typographic dashes or quotes: the tests convert every
// text under those encodings. Message 58 is a probe for Spanish and Italian
// and needs an accented letter there; 51 probes the other languages.
//
// Every line of every text fits 80 terminal columns (a Japanese character
// takes two), placeholders left out; the tests count them. 802 to 817 are
// the reasons shown on the line after 261: each starts with the line number
// of the log, and counts come last, after their noun, so that a count of 1
// reads right without plural forms.
#include "util/messages.h"

namespace uninstall {

// clang-format off
const MessageEntry messageCatalogue[] = {
    // English
    {1051, L"Out of memory error"},
    {1052, L"ASSERT: file %s, line %d"},
    {1053, L"Fatal error: unable to create thread (error %d:%d)"},
    {1055, L"Invalid localized string"},
    {1058, L"Invalid character encoding"},
    {1920, L"Out of memory"},
    {1060, L"Cannot write the following files:\n"
           L"\n"
           L"%s\n"
           L"Ensure they are not being used by other applications\n"
           L"and you have the necessary permissions."},
    {1062, L"Cannot delete the following files:\n"
           L"\n"
           L"%s\n"
           L"Ensure they are not being used by other applications\n"
           L"and you have the necessary permissions."},
    {1064, L"The following executables are still running:\n\n%s\n"
           L"Please, exit the respective applications and try again."},
    {1086, L"Cannot load library '%s'"},
    {1091, L"Cannot find 'PreUninstall' dll entry in '%s'"},
    {1092, L"'PreUninstall' call from '%s' failed - exit code %u"},
    {1102, L"Unable to read file %s"},
    {1105, L"Unable to detect current directory"},
    {1261, L"Installation log file %s corrupted"},
    {1265, L"Unable to delete file %s\r\n"},
    {1266, L"Unable to delete directory %s\r\n"},
    {1402, L"Question"},
    {1403, L"Warning"},
    {1404, L"Severe error"},
    {1741, L"yes"},
    {1742, L"no"},
    {1747, L"Are you sure you want to completely remove %s from your computer (yes/no)?"},
    {1748, L"All components of %s were successfully removed from your computer."},
    {1749, L"Usage: uninstall [-batch] [--dry-run] [--purge] [--report=FILE]\n"
           L"       uninstall --verify [--report=FILE]\n"
           L"       uninstall --help | --version\n"
           L"\n"
           L"Removes the product installed in this program's directory, as listed in the\n"
           L"install.log beside it.\n"
           L"\n"
           L"  -batch      remove without asking for confirmation\n"
           L"  --dry-run   list what would be removed and run the checks; remove nothing\n"
           L"  --purge     remove files changed since the installation as well\n"
           L"  --verify    list what differs from the content record; remove nothing\n"
           L"  --help      show this help and exit\n"
           L"  --version   show the version and exit\n"
           L"  --report=FILE\n"
           L"              with -batch, --dry-run or --verify: write a JSON report of the\n"
           L"              run to FILE; with - to standard output, which then shows nothing\n"
           L"              else\n"
           L"\n"
           L"Exit status: 0 removed, 1 a check blocked the removal, 2 some items could\n"
           L"not be removed, 3 not confirmed (nothing removed), 255 an error stopped the\n"
           L"run before anything was removed, or the report could not be written.\n"
           L"\n"
           L"With --verify: 0 nothing differs, 1 something differs or there is no record."},

    {1750, L"Refusing to run as root:\n"
           L"%s is missing or can be changed by other users."},
    {1751, L"Removal interrupted: logged items not removed: %d."},
    {1800, L"Unknown option '%s'. Try 'uninstall --help'."},
    {1801, L"Cannot write the output: %s"},
    {1802, L"Line %d: the text is not UTF-32LE."},
    {1803, L"Line %d: a byte-order mark precedes the signature."},
    {1804, L"Line %d: CR before LF; lines must end with LF alone."},
    {1805, L"Line %d: the signature '%s' is missing."},
    {1806, L"Line %d: unknown signature '%s',\n"
           L"expected '%s'."},
    {1807, L"Line %d: the log ends before this line is complete."},
    {1808, L"Line %d: the language code is not a number."},
    {1809, L"Line %d: language code %d is not between %d and %d."},
    {1810, L"Line %d: the item count is not a number."},
    {1812, L"Line %d: the log ends here; items announced on line %d: %d."},
    {1814, L"Line %d: an empty line where an item is expected."},
    {1815, L"Line %d: no space between the keyword and the path."},
    {1816, L"Line %d: unknown item keyword '%s'."},
    {1817, L"Line %d: the path is empty or only blanks."},
    {1921, L"Not a regular file"},
    {1922, L"The file became shorter while it was read"},
    {1760, L"directory not empty: first remaining entry '%s'"},
    {1761, L"a file system is mounted here; its content stays"},
    {1762, L"cannot tell whether a file system is mounted here; its content stays"},
    {1763, L"refused: the way to it can be changed by other users"},
    {1764, L"Unable to change to directory %s"},
    {1780, L"Another removal of %s is in progress."},
    {1781, L"'PreUninstall' call from '%s'\n"
           L"ended the process - exit code %d"},
    {1782, L"'PreUninstall' call from '%s'\n"
           L"crashed - signal %d"},
    {1783, L"'PreUninstall' call from '%s'\n"
           L"raised an exception"},
    {1784, L"'PreUninstall' call from '%s'\n"
           L"forked the process"},
    {1830, L"Invalid localized string: %s"},
    {1831, L"%s (run by process %d, %s)"},
    {1832, L"%s (mapped by process %d, %s)"},
    {1833, L"%s (held open by process %d, %s)"},
    {1834, L"%s (immutable)"},
    {1835, L"%s (append-only)"},
    {1836, L"%s (its directory is immutable or append-only)"},
    {1837, L"%s (on a read-only file system)"},
    {1838, L"%s (its directory's permissions do not allow removing it)"},
    {1839, L"%s (sticky directory, and the item belongs to another user)"},
    {1840, L"%s (items of kind %s cannot be removed on this system)"},
    {1841, L"%s (the name cannot be converted in the current locale)"},
    {1842, L"%s (the uninstall hook library does not exist)"},
    {1843, L"None of the items in the install log exists here:\n"
           L"the log does not describe what is installed in this directory.\n"
           L"Nothing was removed."},
    {1850, L"%s (ambiguous: the name exists both in UTF-8 and in the locale's encoding)"},
    {1940, L"Kept: %s"},
    {1941, L"it holds '%s', which the install log does not list"},
    {1942, L"it holds '%s', which is kept as well"},
    {1943, L"kept for a retry: run the uninstaller again once the items above can go"},
    {1944, L"Would keep: %s"},
    {1945, L"This install log describes the installation in %s:\n"
           L"it lists itself as %s. Nothing was removed here;\n"
           L"run the uninstaller of that installation instead."},
    {1950, L"changed since it was installed"},
    {1951, L"a configuration file, changed since it was installed"},
    {1952, L"replaced by another type of file since it was installed"},
    {1953, L"cannot be compared with the content record: %s"},
    {1954, L"missing"},
    {1955, L"Differs: %s"},
    {1956, L"Every logged item matches the content record."},
    {1957, L"Logged items that differ from the content record: %d."},
    {1958, L"There is no content record %s:\n"
           L"nothing to compare the installation with."},
    {1959, L"The content record %s is not used:\n"
           L"%s"},
    {1960, L"it can be changed by other users"},
    {1961, L"line %d is not a record line"},
    {1962, L"it does not match the install log at line %d"},
    {1963, L"it is not a regular file"},
    {1964, L"its first line is not the signature of a content record"},
    {1965, L"Files changed since the installation cannot be told apart: they are removed."},
    {1970, L"The hook script '%s'\n"
           L"failed - exit status %d"},
    {1971, L"The hook script '%s'\n"
           L"was ended by signal %d"},
    {1972, L"Cannot start the hook script '%s'"},
    {1973, L"The hook script '%s'\n"
           L"left a process running; it was ended"},
    {1974, L"The hook script '%s'\n"
           L"is not the file that was checked"},
    {1870, L"%s (not writable)"},
    {1871, L"The option --report needs -batch, --dry-run or --verify.\n"
           L"Try 'uninstall --help'."},
    {1872, L"The option --report needs a file name, as in --report=FILE.\n"
           L"Try 'uninstall --help'."},
    {1873, L"Cannot write the report %s: %s"},
    {1900, L"it is neither a regular file nor a FIFO"},
    {1901, L"it is a symbolic link, which the report does not follow"},
    {1902, L"no process is reading from the FIFO"},
    {1903, L"The library '%s' that was loaded is not the file that was checked"},

    // German
    {2051, L"Nicht genügend Hauptspeicher"},
    {2052, L"ASSERT: Datei %s, Zeile %d"},
    {2053, L"Thread kann nicht erstellt werden (Fehler %d:%d)"},
    {2055, L"Ungültige lokalisierte Zeichenkette"},
    {2058, L"Ungültige Zeichenkodierung"},
    {2920, L"Nicht genügend Arbeitsspeicher"},
    {2060, L"Die folgenden Dateien können nicht geschrieben werden:\n"
           L"\n"
           L"%s\n"
           L"Stellen Sie sicher, dass sie nicht von anderen Anwendungen\n"
           L"verwendet werden und dass Sie die nötigen Berechtigungen haben."},
    {2062, L"Die folgenden Dateien können nicht gelöscht werden:\n"
           L"\n"
           L"%s\n"
           L"Stellen Sie sicher, dass sie nicht von anderen Anwendungen\n"
           L"verwendet werden und dass Sie die nötigen Berechtigungen haben."},
    // The German report carries no list: callers still pass it, and the
    // formatter leaves an unused argument out.
    {2064, L"Einige Programme des Produkts werden noch ausgeführt.\n"
           L"Bitte beenden Sie die betreffenden Anwendungen und versuchen Sie es erneut."},
    {2086, L"Bibliothek '%s' kann nicht geladen werden"},
    {2091, L"DLL-Einsprungpunkt 'PreUninstall' in '%s' nicht gefunden"},
    {2092, L"Aufruf von 'PreUninstall' aus '%s'\n"
           L"fehlgeschlagen - Exitcode %u"},
    {2102, L"Datei %s kann nicht gelesen werden"},
    {2105, L"Aktuelles Verzeichnis kann nicht ermittelt werden"},
    {2261, L"Installationsprotokoll %s ist beschädigt"},
    {2265, L"Datei %s kann nicht gelöscht werden\r\n"},
    {2266, L"Verzeichnis %s kann nicht gelöscht werden\r\n"},
    {2402, L"Frage"},
    {2403, L"Warnung"},
    {2404, L"Schwerwiegender Fehler"},
    {2741, L"ja"},
    {2742, L"nein"},
    {2747, L"Möchten Sie %s wirklich vollständig von Ihrem Computer entfernen (ja/nein)?"},
    {2748, L"Alle Komponenten von %s wurden erfolgreich von Ihrem Computer entfernt."},
    {2749, L"Aufruf: uninstall [-batch] [--dry-run] [--purge] [--report=DATEI]\n"
           L"        uninstall --verify [--report=DATEI]\n"
           L"        uninstall --help | --version\n"
           L"\n"
           L"Entfernt das im Verzeichnis dieses Programms installierte Produkt, wie in der\n"
           L"daneben liegenden Datei install.log verzeichnet.\n"
           L"\n"
           L"  -batch      ohne Rückfrage entfernen\n"
           L"  --dry-run   anzeigen, was entfernt würde, und die Prüfungen ausführen;\n"
           L"              nichts entfernen\n"
           L"  --purge     auch seit der Installation geänderte Dateien entfernen\n"
           L"  --verify    anzeigen, was vom Inhaltsprotokoll abweicht; nichts entfernen\n"
           L"  --help      diese Hilfe anzeigen und beenden\n"
           L"  --version   die Version anzeigen und beenden\n"
           L"  --report=DATEI\n"
           L"              mit -batch, --dry-run oder --verify: einen JSON-Bericht über die\n"
           L"              Ausführung in DATEI schreiben; mit - auf die Standardausgabe, die\n"
           L"              dann sonst nichts zeigt\n"
           L"\n"
           L"Exit-Status: 0 entfernt, 1 eine Prüfung hat das Entfernen verhindert,\n"
           L"2 einige Einträge konnten nicht entfernt werden, 3 nicht bestätigt (nichts\n"
           L"entfernt), 255 ein Fehler hat die Ausführung abgebrochen, bevor etwas\n"
           L"entfernt wurde, oder der Bericht konnte nicht geschrieben werden.\n"
           L"\n"
           L"Mit --verify: 0 nichts weicht ab, 1 etwas weicht ab oder es gibt kein\n"
           L"Inhaltsprotokoll."},

    {2750, L"Ausführung als root verweigert:\n"
           L"%s fehlt oder kann von anderen Benutzern geändert werden."},
    {2751, L"Entfernen unterbrochen: nicht entfernte Einträge: %d."},
    {2800, L"Unbekannte Option '%s'. Siehe 'uninstall --help'."},
    {2801, L"Ausgabe fehlgeschlagen: %s"},
    {2802, L"Zeile %d: Der Text ist nicht in UTF-32LE kodiert."},
    {2803, L"Zeile %d: Vor der Signatur steht eine Byte-Order-Mark (BOM)."},
    {2804, L"Zeile %d: CR vor LF; Zeilen dürfen nur mit LF enden."},
    {2805, L"Zeile %d: Die Signatur '%s' fehlt."},
    {2806, L"Zeile %d: Unbekannte Signatur '%s',\n"
           L"erwartet wird '%s'."},
    {2807, L"Zeile %d: Das Protokoll endet, bevor diese Zeile vollständig ist."},
    {2808, L"Zeile %d: Der Sprachcode ist keine Zahl."},
    {2809, L"Zeile %d: Der Sprachcode %d liegt nicht zwischen %d und %d."},
    {2810, L"Zeile %d: Die Anzahl der Einträge ist keine Zahl."},
    {2812, L"Zeile %d: Das Protokoll endet hier; in Zeile %d angekündigte Einträge: %d."},
    {2814, L"Zeile %d: Leere Zeile, wo ein Eintrag erwartet wird."},
    {2815, L"Zeile %d: Kein Leerzeichen zwischen Schlüsselwort und Pfad."},
    {2816, L"Zeile %d: Unbekanntes Schlüsselwort '%s'."},
    {2817, L"Zeile %d: Der Pfad ist leer oder besteht nur aus Leerzeichen."},
    {2921, L"Keine reguläre Datei"},
    {2922, L"Die Datei wurde beim Lesen kürzer"},
    {2760, L"Verzeichnis nicht leer: erster verbliebener Verzeichniseintrag '%s'"},
    {2761, L"hier ist ein Dateisystem eingehängt; sein Inhalt bleibt erhalten"},
    {2762, L"unklar, ob hier ein Dateisystem eingehängt ist; der Inhalt bleibt erhalten"},
    {2763, L"verweigert: der Weg dorthin kann von anderen Benutzern geändert werden"},
    {2764, L"Wechsel in das Verzeichnis %s nicht möglich"},
    {2780, L"%s wird bereits von einem anderen Prozess entfernt."},
    {2781, L"Aufruf von 'PreUninstall' aus '%s'\n"
           L"hat den Prozess beendet - Exitcode %d"},
    {2782, L"Aufruf von 'PreUninstall' aus '%s'\n"
           L"abgestürzt - Signal %d"},
    {2783, L"Aufruf von 'PreUninstall' aus '%s'\n"
           L"hat eine Ausnahme ausgelöst"},
    {2784, L"Aufruf von 'PreUninstall' aus '%s'\n"
           L"hat den Prozess geforkt"},
    {2830, L"Ungültige lokalisierte Zeichenkette: %s"},
    {2831, L"%s (ausgeführt von Prozess %d, %s)"},
    {2832, L"%s (in den Speicher eingeblendet von Prozess %d, %s)"},
    {2833, L"%s (geöffnet von Prozess %d, %s)"},
    {2834, L"%s (unveränderlich)"},
    {2835, L"%s (nur Anhängen erlaubt)"},
    {2836, L"%s (das Verzeichnis ist unveränderlich oder erlaubt nur Anhängen)"},
    {2837, L"%s (auf einem schreibgeschützten Dateisystem)"},
    {2838, L"%s (die Rechte des Verzeichnisses erlauben das Entfernen nicht)"},
    {2839, L"%s (Verzeichnis mit Sticky-Bit, der Eintrag gehört einem anderen Benutzer)"},
    {2840, L"%s (Einträge der Art %s können auf diesem System nicht entfernt werden)"},
    {2841, L"%s (der Name lässt sich in der aktuellen Locale nicht umwandeln)"},
    {2842, L"%s (die Deinstallations-Hook-Bibliothek existiert nicht)"},
    {2843, L"Keiner der protokollierten Einträge ist hier vorhanden:\n"
           L"das Protokoll beschreibt nicht, was in diesem Verzeichnis installiert ist.\n"
           L"Es wurde nichts entfernt."},
    {2850, L"%s (mehrdeutig: der Name existiert in UTF-8 und in der Kodierung der Locale)"},
    {2940, L"Behalten: %s"},
    {2941, L"es enthält '%s', das nicht im Installationsprotokoll steht"},
    {2942, L"es enthält '%s', das ebenfalls behalten wird"},
    {2943, L"für einen neuen Versuch behalten, sobald die obigen Einträge entfernbar sind"},
    {2944, L"Würde behalten: %s"},
    {2945, L"Dieses Protokoll beschreibt die Installation in %s:\n"
           L"es nennt sich selbst %s. Hier wurde nichts entfernt;\n"
           L"starten Sie das Deinstallationsprogramm jener Installation."},
    {2950, L"seit der Installation geändert"},
    {2951, L"eine Konfigurationsdatei, seit der Installation geändert"},
    {2952, L"seit der Installation durch eine Datei anderer Art ersetzt"},
    {2953, L"kann nicht mit dem Inhaltsprotokoll verglichen werden: %s"},
    {2954, L"fehlt"},
    {2955, L"Weicht ab: %s"},
    {2956, L"Alle protokollierten Einträge stimmen mit dem Inhaltsprotokoll überein."},
    {2957, L"Vom Inhaltsprotokoll abweichende Einträge: %d."},
    {2958, L"Es gibt kein Inhaltsprotokoll %s:\n"
           L"nichts, womit die Installation verglichen werden kann."},
    {2959, L"Das Inhaltsprotokoll %s wird nicht verwendet:\n"
           L"%s"},
    {2960, L"andere Benutzer können es ändern"},
    {2961, L"Zeile %d ist keine gültige Zeile des Protokolls"},
    {2962, L"es passt in Zeile %d nicht zum Installationsprotokoll"},
    {2963, L"es ist keine reguläre Datei"},
    {2964, L"seine erste Zeile ist nicht die Signatur eines Inhaltsprotokolls"},
    {2965, L"Geänderte Dateien sind nicht erkennbar: sie werden wie alle anderen entfernt."},
    {2970, L"Das Deinstallations-Skript '%s'\n"
           L"ist fehlgeschlagen - Exitcode %d"},
    {2971, L"Das Deinstallations-Skript '%s'\n"
           L"wurde durch Signal %d beendet"},
    {2972, L"Das Deinstallations-Skript '%s'\n"
           L"kann nicht gestartet werden"},
    {2973, L"Das Deinstallations-Skript '%s'\n"
           L"hat einen laufenden Prozess hinterlassen; er wurde beendet"},
    {2974, L"Das Deinstallations-Skript '%s'\n"
           L"ist nicht die geprüfte Datei"},
    {2870, L"%s (nicht beschreibbar)"},
    {2871, L"--report erfordert -batch, --dry-run oder --verify.\n"
           L"Siehe 'uninstall --help'."},
    {2872, L"Für --report fehlt der Dateiname: --report=DATEI.\n"
           L"Siehe 'uninstall --help'."},
    {2873, L"Der Bericht %s kann nicht geschrieben werden: %s"},
    {2900, L"es ist weder eine reguläre Datei noch ein FIFO"},
    {2901, L"es ist ein symbolischer Link, dem der Bericht nicht folgt"},
    {2902, L"kein Prozess liest aus dem FIFO"},
    {2903, L"Die geladene Bibliothek '%s' ist nicht die geprüfte Datei"},

    // Russian
    {3051, L"Недостаточно памяти"},
    {3052, L"ASSERT: файл %s, строка %d"},
    {3053, L"Не удалось создать поток (ошибка %d:%d)"},
    {3055, L"Недопустимая локализованная строка"},
    {3058, L"Недопустимая кодировка символов"},
    {3920, L"Недостаточно памяти"},
    {3060, L"Не удаётся записать следующие файлы:\n"
           L"\n"
           L"%s\n"
           L"Убедитесь, что они не используются другими приложениями\n"
           L"и что у вас есть необходимые права."},
    {3062, L"Не удаётся удалить следующие файлы:\n"
           L"\n"
           L"%s\n"
           L"Убедитесь, что они не используются другими приложениями\n"
           L"и что у вас есть необходимые права."},
    {3064, L"Следующие программы всё ещё выполняются:\n\n%s\n"
           L"Завершите соответствующие приложения и повторите попытку."},
    {3086, L"Не удаётся загрузить библиотеку '%s'"},
    {3091, L"Не найдена точка входа DLL 'PreUninstall' в '%s'"},
    {3092, L"Вызов 'PreUninstall' из '%s'\n"
           L"завершился неудачно - код возврата %u"},
    {3102, L"Не удаётся прочитать файл %s"},
    {3105, L"Не удаётся определить текущий каталог"},
    {3261, L"Файл журнала установки %s повреждён"},
    {3265, L"Не удаётся удалить файл %s\r\n"},
    {3266, L"Не удаётся удалить каталог %s\r\n"},
    {3402, L"Вопрос"},
    {3403, L"Предупреждение"},
    {3404, L"Фатальная ошибка"},
    {3741, L"yes"},
    {3742, L"no"},
    {3747, L"Вы действительно хотите полностью удалить %s с компьютера (yes/no)?"},
    {3748, L"Все компоненты %s успешно удалены с вашего компьютера."},
    {3749, L"Использование: uninstall [-batch] [--dry-run] [--purge] [--report=ФАЙЛ]\n"
           L"               uninstall --verify [--report=ФАЙЛ]\n"
           L"               uninstall --help | --version\n"
           L"\n"
           L"Удаляет продукт, установленный в каталоге этой программы, по списку из\n"
           L"файла install.log, который находится рядом с ней.\n"
           L"\n"
           L"  -batch      удалить, не запрашивая подтверждения\n"
           L"  --dry-run   показать, что будет удалено, и выполнить проверки; ничего\n"
           L"              не удалять\n"
           L"  --purge     удалить и файлы, изменённые после установки\n"
           L"  --verify    показать, что отличается от записи содержимого; ничего\n"
           L"              не удалять\n"
           L"  --help      показать эту справку и выйти\n"
           L"  --version   показать версию и выйти\n"
           L"  --report=ФАЙЛ\n"
           L"              вместе с -batch, --dry-run или --verify: записать отчёт о работе\n"
           L"              в формате JSON в ФАЙЛ; с - в стандартный вывод, где тогда больше\n"
           L"              ничего не выводится\n"
           L"\n"
           L"Код возврата: 0 удалено, 1 проверка не допустила удаления, 2 некоторые\n"
           L"элементы удалить не удалось, 3 удаление не подтверждено (ничего не удалено),\n"
           L"255 работа прервана из-за ошибки до того, как что-либо было удалено,\n"
           L"или не удалось записать отчёт.\n"
           L"\n"
           L"С --verify: 0 ничего не отличается, 1 что-то отличается или записи\n"
           L"содержимого нет."},

    {3750, L"Запуск от имени root отклонён:\n"
           L"%s отсутствует или может быть изменён другими пользователями."},
    {3751, L"Удаление прервано: не удалено элементов журнала: %d."},
    {3800, L"Неизвестный параметр '%s'. См. 'uninstall --help'."},
    {3801, L"Не удаётся записать вывод: %s"},
    {3802, L"Строка %d: текст не в кодировке UTF-32LE."},
    {3803, L"Строка %d: перед сигнатурой стоит метка порядка байтов (BOM)."},
    {3804, L"Строка %d: CR перед LF; строки должны заканчиваться только LF."},
    {3805, L"Строка %d: отсутствует сигнатура '%s'."},
    {3806, L"Строка %d: неизвестная сигнатура '%s',\n"
           L"ожидается '%s'."},
    {3807, L"Строка %d: журнал заканчивается раньше конца этой строки."},
    {3808, L"Строка %d: код языка не является числом."},
    {3809, L"Строка %d: код языка %d не входит в диапазон от %d до %d."},
    {3810, L"Строка %d: количество элементов не является числом."},
    {3812, L"Строка %d: журнал заканчивается; в строке %d объявлено элементов: %d."},
    {3814, L"Строка %d: пустая строка вместо элемента."},
    {3815, L"Строка %d: нет пробела между ключевым словом и путём."},
    {3816, L"Строка %d: неизвестное ключевое слово '%s'."},
    {3817, L"Строка %d: путь пуст или состоит только из пробелов."},
    {3921, L"Не является обычным файлом"},
    {3922, L"Файл стал короче во время чтения"},
    {3760, L"каталог не пуст: первая оставшаяся запись '%s'"},
    {3761, L"здесь смонтирована файловая система; её содержимое сохранено"},
    {3762, L"неизвестно, смонтирована ли здесь файловая система; содержимое сохранено"},
    {3763, L"отказано: путь к нему могут изменить другие пользователи"},
    {3764, L"Не удаётся перейти в каталог %s"},
    {3780, L"Удаление %s уже выполняется другим процессом."},
    {3781, L"Вызов 'PreUninstall' из '%s'\n"
           L"завершил процесс - код возврата %d"},
    {3782, L"Вызов 'PreUninstall' из '%s'\n"
           L"завершился аварийно - сигнал %d"},
    {3783, L"Вызов 'PreUninstall' из '%s'\n"
           L"вызвал исключение"},
    {3784, L"Вызов 'PreUninstall' из '%s'\n"
           L"породил копию процесса"},
    {3830, L"Недопустимая локализованная строка: %s"},
    {3831, L"%s (выполняется процессом %d, %s)"},
    {3832, L"%s (отображён в память процессом %d, %s)"},
    {3833, L"%s (открыт процессом %d, %s)"},
    {3834, L"%s (неизменяемый)"},
    {3835, L"%s (только для добавления)"},
    {3836, L"%s (каталог неизменяемый или только для добавления)"},
    {3837, L"%s (файловая система только для чтения)"},
    {3838, L"%s (права доступа к каталогу не позволяют удалить этот элемент)"},
    {3839, L"%s (каталог со sticky-битом, а элемент принадлежит другому пользователю)"},
    {3840, L"%s (элементы типа %s нельзя удалить в этой системе)"},
    {3841, L"%s (имя нельзя преобразовать в текущей локали)"},
    {3842, L"%s (библиотека-обработчик удаления не существует)"},
    {3843, L"Ни одного элемента из журнала установки здесь нет:\n"
           L"журнал не описывает то, что установлено в этом каталоге.\n"
           L"Ничего не удалено."},
    {3850, L"%s (неоднозначно: имя существует и в UTF-8, и в кодировке локали)"},
    {3940, L"Сохранено: %s"},
    {3941, L"в нём есть '%s', которого нет в журнале установки"},
    {3942, L"в нём есть '%s', который тоже сохранён"},
    {3943, L"сохранено для повторной попытки, когда элементы выше можно будет удалить"},
    {3944, L"Будет сохранено: %s"},
    {3945, L"Этот журнал установки описывает установку в %s:\n"
           L"он указывает себя как %s. Здесь ничего не удалено;\n"
           L"запустите программу удаления той установки."},
    {3950, L"изменён после установки"},
    {3951, L"файл конфигурации, изменён после установки"},
    {3952, L"после установки заменён файлом другого типа"},
    {3953, L"невозможно сравнить с записью содержимого: %s"},
    {3954, L"отсутствует"},
    {3955, L"Отличается: %s"},
    {3956, L"Все элементы журнала совпадают с записью содержимого."},
    {3957, L"Элементов, отличающихся от записи содержимого: %d."},
    {3958, L"Записи содержимого %s нет:\n"
           L"установку не с чем сравнить."},
    {3959, L"Запись содержимого %s не используется:\n"
           L"%s"},
    {3960, L"её могут изменить другие пользователи"},
    {3961, L"строка %d не является строкой записи"},
    {3962, L"она не соответствует журналу установки в строке %d"},
    {3963, L"это не обычный файл"},
    {3964, L"её первая строка не является подписью записи содержимого"},
    {3965, L"Файлы, изменённые после установки, не распознаются: они будут удалены."},
    {3970, L"Скрипт-обработчик удаления '%s'\n"
           L"завершился неудачно - код возврата %d"},
    {3971, L"Скрипт-обработчик удаления '%s'\n"
           L"завершён сигналом %d"},
    {3972, L"Не удаётся запустить скрипт-обработчик удаления '%s'"},
    {3973, L"Скрипт-обработчик удаления '%s'\n"
           L"оставил работающий процесс; процесс завершён"},
    {3974, L"Скрипт-обработчик удаления '%s'\n"
           L"не является проверенным файлом"},
    {3870, L"%s (нет прав на запись)"},
    {3871, L"Параметр --report требует -batch, --dry-run или --verify.\n"
           L"См. 'uninstall --help'."},
    {3872, L"Для параметра --report нужно имя файла: --report=ФАЙЛ.\n"
           L"См. 'uninstall --help'."},
    {3873, L"Не удаётся записать отчёт %s: %s"},
    {3900, L"это не обычный файл и не FIFO"},
    {3901, L"это символическая ссылка, по которой отчёт не переходит"},
    {3902, L"ни один процесс не читает из FIFO"},
    {3903, L"Загруженная библиотека '%s' - не тот файл, который был проверен"},

    // French
    {4051, L"Erreur : Manque de mémoire"},
    {4052, L"ASSERT: fichier %s, ligne %d"},
    {4053, L"Erreur fatale : impossible de créer le thread (erreur %d:%d)"},
    {4055, L"Chaîne localisée non valide"},
    {4058, L"Codage de caractères non valide"},
    {4920, L"Mémoire insuffisante"},
    {4060, L"Impossible d'écrire dans les fichiers suivants :\n"
           L"\n"
           L"%s\n"
           L"Vérifiez qu'ils ne sont pas utilisés par d'autres applications\n"
           L"et que vous disposez des droits nécessaires."},
    {4062, L"Impossible de supprimer les fichiers suivants :\n"
           L"\n"
           L"%s\n"
           L"Vérifiez qu'ils ne sont pas utilisés par d'autres applications\n"
           L"et que vous disposez des droits nécessaires."},
    {4064, L"Les programmes suivants sont toujours en cours d'exécution :\n\n%s\n"
           L"Veuillez quitter les applications concernées et réessayer."},
    {4086, L"Impossible de charger la bibliothèque '%s'"},
    {4091, L"Point d'entrée DLL 'PreUninstall' introuvable dans '%s'"},
    {4092, L"L'appel de 'PreUninstall' depuis '%s'\n"
           L"a échoué - code de sortie %u"},
    {4102, L"Impossible de lire le fichier %s"},
    {4105, L"Impossible de déterminer le répertoire courant"},
    {4261, L"Le fichier journal d'installation %s est endommagé"},
    {4265, L"Impossible de supprimer le fichier %s\r\n"},
    {4266, L"Impossible de supprimer le répertoire %s\r\n"},
    {4402, L"Question"},
    {4403, L"Avertissement"},
    {4404, L"Erreur Grave"},
    {4741, L"oui"},
    {4742, L"non"},
    {4747, L"Voulez-vous vraiment supprimer complètement %s de l'ordinateur (oui/non) ?"},
    {4748, L"Tous les composants de %s ont été supprimés avec succès de votre ordinateur."},
    {4749, L"Utilisation : uninstall [-batch] [--dry-run] [--purge] [--report=FICHIER]\n"
           L"              uninstall --verify [--report=FICHIER]\n"
           L"              uninstall --help | --version\n"
           L"\n"
           L"Supprime le produit installé dans le répertoire de ce programme, tel que le\n"
           L"recense le fichier install.log placé à côté.\n"
           L"\n"
           L"  -batch      supprimer sans demander de confirmation\n"
           L"  --dry-run   afficher ce qui serait supprimé et effectuer les vérifications ;\n"
           L"              ne rien supprimer\n"
           L"  --purge     supprimer aussi les fichiers modifiés depuis l'installation\n"
           L"  --verify    afficher ce qui diffère du relevé du contenu ; ne rien supprimer\n"
           L"  --help      afficher cette aide et quitter\n"
           L"  --version   afficher la version et quitter\n"
           L"  --report=FICHIER\n"
           L"              avec -batch, --dry-run ou --verify : écrire un rapport JSON de\n"
           L"              l'exécution dans FICHIER ; avec - sur la sortie standard, qui\n"
           L"              n'affiche alors rien d'autre\n"
           L"\n"
           L"Code de sortie : 0 supprimé, 1 une vérification a bloqué la suppression,\n"
           L"2 certains éléments n'ont pas pu être supprimés, 3 non confirmé (rien n'a\n"
           L"été supprimé), 255 une erreur a interrompu l'exécution avant toute\n"
           L"suppression, ou le rapport n'a pas pu être écrit.\n"
           L"\n"
           L"Avec --verify : 0 rien ne diffère, 1 quelque chose diffère ou il n'y a pas\n"
           L"de relevé du contenu."},

    {4750, L"Exécution en tant que root refusée :\n"
           L"%s est absent ou modifiable par d'autres utilisateurs."},
    {4751, L"Suppression interrompue : éléments du journal non supprimés : %d."},
    {4800, L"Option inconnue '%s'. Voir 'uninstall --help'."},
    {4801, L"Impossible d'écrire la sortie : %s"},
    {4802, L"Ligne %d : le texte n'est pas en UTF-32LE."},
    {4803, L"Ligne %d : une marque d'ordre des octets (BOM) précède la signature."},
    {4804, L"Ligne %d : CR avant LF ; les lignes doivent se terminer par LF seul."},
    {4805, L"Ligne %d : la signature '%s' est absente."},
    {4806, L"Ligne %d : signature inconnue '%s',\n"
           L"'%s' attendue."},
    {4807, L"Ligne %d : le journal se termine avant la fin de cette ligne."},
    {4808, L"Ligne %d : le code de langue n'est pas un nombre."},
    {4809, L"Ligne %d : le code de langue %d n'est pas compris entre %d et %d."},
    {4810, L"Ligne %d : le nombre d'éléments n'est pas une valeur numérique."},
    {4812, L"Ligne %d : le journal se termine ici ; éléments annoncés à la ligne %d : %d."},
    {4814, L"Ligne %d : ligne vide à la place d'un élément."},
    {4815, L"Ligne %d : aucun espace entre le mot-clé et le chemin."},
    {4816, L"Ligne %d : mot-clé d'élément inconnu '%s'."},
    {4817, L"Ligne %d : le chemin est vide ou ne contient que des blancs."},
    {4921, L"Ce n'est pas un fichier ordinaire"},
    {4922, L"Le fichier a raccourci pendant la lecture"},
    {4760, L"répertoire non vide : première entrée restante '%s'"},
    {4761, L"un système de fichiers est monté ici ; son contenu est conservé"},
    {4762, L"montage impossible à vérifier ici ; le contenu est conservé"},
    {4763, L"refusé : le chemin d'accès peut être modifié par d'autres utilisateurs"},
    {4764, L"Impossible d'accéder au répertoire %s"},
    {4780, L"Une autre suppression de %s est déjà en cours."},
    {4781, L"L'appel de 'PreUninstall' depuis '%s'\n"
           L"a terminé le processus - code de sortie %d"},
    {4782, L"L'appel de 'PreUninstall' depuis '%s'\n"
           L"a planté - signal %d"},
    {4783, L"L'appel de 'PreUninstall' depuis '%s'\n"
           L"a levé une exception"},
    {4784, L"L'appel de 'PreUninstall' depuis '%s'\n"
           L"a dupliqué le processus"},
    {4830, L"Chaîne localisée non valide : %s"},
    {4831, L"%s (exécuté par le processus %d, %s)"},
    {4832, L"%s (projeté en mémoire par le processus %d, %s)"},
    {4833, L"%s (ouvert par le processus %d, %s)"},
    {4834, L"%s (immuable)"},
    {4835, L"%s (ajout seul)"},
    {4836, L"%s (son répertoire est immuable ou en ajout seul)"},
    {4837, L"%s (système de fichiers en lecture seule)"},
    {4838, L"%s (les droits de son répertoire ne permettent pas de le supprimer)"},
    {4839, L"%s (répertoire à bit sticky, et l'élément appartient à un autre utilisateur)"},
    {4840, L"%s (les éléments de type %s ne peuvent pas être supprimés sur ce système)"},
    {4841, L"%s (le nom ne peut pas être converti dans la locale actuelle)"},
    {4842, L"%s (la bibliothèque de désinstallation n'existe pas)"},
    {4843, L"Aucun des éléments du journal d'installation n'existe ici :\n"
           L"le journal ne décrit pas ce qui est installé dans ce répertoire.\n"
           L"Rien n'a été supprimé."},
    {4850, L"%s (ambigu : le nom existe à la fois en UTF-8 et dans l'encodage de la locale)"},
    {4940, L"Conservé : %s"},
    {4941, L"il contient '%s', que le journal d'installation ne liste pas"},
    {4942, L"il contient '%s', conservé lui aussi"},
    {4943, L"conservé pour un nouvel essai, quand les éléments ci-dessus pourront partir"},
    {4944, L"Serait conservé : %s"},
    {4945, L"Ce journal d'installation décrit l'installation de %s :\n"
           L"il se désigne lui-même comme %s. Rien n'a été supprimé ici ;\n"
           L"lancez plutôt le désinstallateur de cette installation."},
    {4950, L"modifié depuis l'installation"},
    {4951, L"un fichier de configuration, modifié depuis l'installation"},
    {4952, L"remplacé par un fichier d'un autre type depuis l'installation"},
    {4953, L"impossible de le comparer au relevé du contenu : %s"},
    {4954, L"absent"},
    {4955, L"Diffère : %s"},
    {4956, L"Tous les éléments du journal correspondent au relevé du contenu."},
    {4957, L"Éléments qui diffèrent du relevé du contenu : %d."},
    {4958, L"Il n'y a pas de relevé du contenu %s :\n"
           L"rien à quoi comparer l'installation."},
    {4959, L"Le relevé du contenu %s n'est pas utilisé :\n"
           L"%s"},
    {4960, L"d'autres utilisateurs peuvent le modifier"},
    {4961, L"la ligne %d n'est pas une ligne de relevé"},
    {4962, L"il ne correspond pas au journal d'installation à la ligne %d"},
    {4963, L"ce n'est pas un fichier ordinaire"},
    {4964, L"sa première ligne n'est pas la signature d'un relevé du contenu"},
    {4965, L"Fichiers modifiés depuis l'installation non reconnus : ils sont supprimés."},
    {4970, L"Le script de désinstallation '%s'\n"
           L"a échoué - code de sortie %d"},
    {4971, L"Le script de désinstallation '%s'\n"
           L"a été arrêté par le signal %d"},
    {4972, L"Impossible de lancer le script de désinstallation '%s'"},
    {4973, L"Le script de désinstallation '%s'\n"
           L"a laissé un processus en cours ; il a été arrêté"},
    {4974, L"Le script de désinstallation '%s'\n"
           L"n'est pas le fichier vérifié"},
    {4870, L"%s (non accessible en écriture)"},
    {4871, L"L'option --report s'utilise avec -batch, --dry-run ou --verify.\n"
           L"Voir 'uninstall --help'."},
    {4872, L"L'option --report attend un nom de fichier : --report=FICHIER.\n"
           L"Voir 'uninstall --help'."},
    {4873, L"Impossible d'écrire le rapport %s : %s"},
    {4900, L"ce n'est ni un fichier ordinaire ni un FIFO"},
    {4901, L"c'est un lien symbolique, que le rapport ne suit pas"},
    {4902, L"aucun processus ne lit le FIFO"},
    {4903, L"La bibliothèque '%s' chargée n'est pas le fichier vérifié"},

    // Japanese
    {5051, L"アウト オブ メモリ エラー"},
    {5052, L"ASSERT: ファイル %s、行 %d"},
    {5053, L"致命的なエラー: スレッドを作成できません (エラー %d:%d)"},
    {5055, L"ローカライズされた文字列が無効です"},
    {5058, L"文字エンコーディングが無効です"},
    {5920, L"メモリが不足しています"},
    {5060, L"次のファイルに書き込めません:\n"
           L"\n"
           L"%s\n"
           L"これらのファイルが他のアプリケーションで使用されていないこと、\n"
           L"および必要なアクセス許可があることを確認してください。"},
    {5062, L"次のファイルを削除できません:\n"
           L"\n"
           L"%s\n"
           L"これらのファイルが他のアプリケーションで使用されていないこと、\n"
           L"および必要なアクセス許可があることを確認してください。"},
    {5064, L"次の実行可能ファイルがまだ実行中です:\n\n%s\n"
           L"該当するアプリケーションを終了してから、もう一度実行してください。"},
    {5086, L"ライブラリ '%s' を読み込めません"},
    {5091, L"'%s' に DLL エントリ 'PreUninstall' が見つかりません"},
    {5092, L"'%s' の 'PreUninstall' の呼び出しに\n"
           L"失敗しました - 終了コード %u"},
    {5102, L"ファイル %s を読み取れません"},
    {5105, L"現在のディレクトリを取得できません"},
    {5261, L"インストール ログ ファイル %s が破損しています"},
    {5265, L"ファイル %s を削除できません\r\n"},
    {5266, L"ディレクトリ %s を削除できません\r\n"},
    {5402, L"質問"},
    {5403, L"警告"},
    {5404, L"危険"},
    {5741, L"yes"},
    {5742, L"no"},
    {5747, L"%s をコンピューターから完全に削除してもよろしいですか? (yes/no)"},
    {5748, L"%s のすべてのコンポーネントがコンピューターから正常に削除されました。"},
    {5749, L"使用法: uninstall [-batch] [--dry-run] [--purge] [--report=ファイル]\n"
           L"        uninstall --verify [--report=ファイル]\n"
           L"        uninstall --help | --version\n"
           L"\n"
           L"このプログラムのディレクトリにインストールされた製品を、\n"
           L"同じディレクトリにある install.log の一覧に従って削除します。\n"
           L"\n"
           L"  -batch      確認せずに削除する\n"
           L"  --dry-run   削除される項目を一覧表示し、チェックを実行する\n"
           L"              (何も削除しない)\n"
           L"  --purge     インストール後に変更されたファイルも削除する\n"
           L"  --verify    内容の記録と異なる項目を一覧表示する (何も削除しない)\n"
           L"  --help      このヘルプを表示して終了する\n"
           L"  --version   バージョンを表示して終了する\n"
           L"  --report=ファイル\n"
           L"              -batch、--dry-run、--verify と共に指定: 実行結果の JSON レポートを\n"
           L"              ファイルに書き込む (- の場合は標準出力に書き込み、\n"
           L"              標準出力にはそれ以外何も出力しない)\n"
           L"\n"
           L"終了ステータス: 0 削除した、1 チェックにより削除が中止された、\n"
           L"2 一部の項目を削除できなかった、3 確認されなかった (何も削除していない)、\n"
           L"255 何かを削除する前にエラーにより実行が中断された、\n"
           L"またはレポートを書き込めなかった。\n"
           L"\n"
           L"--verify の場合: 0 相違なし、1 相違あり、または内容の記録がない。"},

    {5750, L"root としての実行を拒否しました:\n"
           L"%s が存在しないか、他のユーザーが変更できます。"},
    {5751, L"削除が中断されました: ログの %d 個の項目が削除されていません。"},
    {5800, L"不明なオプション '%s' です。'uninstall --help' を参照してください。"},
    {5801, L"出力を書き込めません: %s"},
    {5802, L"%d 行目: テキストが UTF-32LE ではありません。"},
    {5803, L"%d 行目: シグネチャの前にバイト順マーク (BOM) があります。"},
    {5804, L"%d 行目: LF の前に CR があります。行末は LF のみにしてください。"},
    {5805, L"%d 行目: シグネチャ '%s' がありません。"},
    {5806, L"%d 行目: 不明なシグネチャ '%s' です。\n"
           L"'%s' が必要です。"},
    {5807, L"%d 行目: この行の途中でログが終わっています。"},
    {5808, L"%d 行目: 言語コードが数値ではありません。"},
    {5809, L"%d 行目: 言語コード %d が %d から %d の範囲外です。"},
    {5810, L"%d 行目: 項目数が数値ではありません。"},
    {5812, L"%d 行目: ここでログが終わっています。%d 行目で宣言された項目数: %d"},
    {5814, L"%d 行目: 項目があるべき位置が空行です。"},
    {5815, L"%d 行目: キーワードとパスの間に空白がありません。"},
    {5816, L"%d 行目: 不明な項目キーワード '%s' です。"},
    {5817, L"%d 行目: パスが空か、空白だけです。"},
    {5921, L"通常のファイルではありません"},
    {5922, L"読み込み中にファイルが短くなりました"},
    {5760, L"ディレクトリが空ではありません: 残っている最初のエントリ '%s'"},
    {5761, L"ここにはファイル システムがマウントされているため、内容は残します"},
    {5762, L"マウントの有無を判別できないため、内容は残します"},
    {5763, L"拒否: この項目へのパスは他のユーザーが変更できます"},
    {5764, L"ディレクトリ %s に移動できません"},
    {5780, L"%s の削除は既に別のプロセスで実行中です。"},
    {5781, L"'%s' の 'PreUninstall' の呼び出しが\n"
           L"プロセスを終了しました - 終了コード %d"},
    {5782, L"'%s' の 'PreUninstall' の呼び出しが\n"
           L"異常終了しました - シグナル %d"},
    {5783, L"'%s' の 'PreUninstall' の呼び出しで\n"
           L"例外が発生しました"},
    {5784, L"'%s' の 'PreUninstall' の呼び出しが\n"
           L"プロセスを複製しました"},
    {5830, L"無効なローカライズ文字列です: %s"},
    {5831, L"%s (プロセス %d (%s) が実行中)"},
    {5832, L"%s (プロセス %d (%s) がメモリにマップ中)"},
    {5833, L"%s (プロセス %d (%s) が開いています)"},
    {5834, L"%s (変更不可属性)"},
    {5835, L"%s (追記専用属性)"},
    {5836, L"%s (ディレクトリが変更不可または追記専用です)"},
    {5837, L"%s (読み取り専用のファイル システム上にあります)"},
    {5838, L"%s (ディレクトリのアクセス権により削除できません)"},
    {5839, L"%s (スティッキー ディレクトリ内の他のユーザーの項目です)"},
    {5840, L"%s (種類 %s の項目はこのシステムでは削除できません)"},
    {5841, L"%s (名前を現在のロケールで変換できません)"},
    {5842, L"%s (アンインストール フック ライブラリが存在しません)"},
    {5843, L"インストール ログに記載された項目はここに一つも存在しません。\n"
           L"このログはこのディレクトリにインストールされた内容を表していません。\n"
           L"何も削除されませんでした。"},
    {5850, L"%s (あいまい: この名前は UTF-8 とロケールの文字コードの両方で存在します)"},
    {5940, L"保持: %s"},
    {5941, L"インストール ログにない '%s' が含まれています"},
    {5942, L"同じく保持される '%s' が含まれています"},
    {5943, L"再試行のために保持: 上の項目を削除できるようになったら再実行してください"},
    {5944, L"保持予定: %s"},
    {5945, L"このインストール ログは %s のインストールを記述しています:\n"
           L"ログ自身が %s として記載されています。ここでは何も削除していません。\n"
           L"そのインストールのアンインストーラーを実行してください。"},
    {5950, L"インストール後に変更されています"},
    {5951, L"構成ファイルで、インストール後に変更されています"},
    {5952, L"インストール後に別の種類のファイルに置き換えられています"},
    {5953, L"内容の記録と比較できません: %s"},
    {5954, L"存在しません"},
    {5955, L"相違: %s"},
    {5956, L"ログのすべての項目が内容の記録と一致します。"},
    {5957, L"内容の記録と異なる項目の数: %d。"},
    {5958, L"内容の記録 %s がありません:\n"
           L"インストールを比較する対象がありません。"},
    {5959, L"内容の記録 %s は使用されません:\n"
           L"%s"},
    {5960, L"他のユーザーが変更できます"},
    {5961, L"%d 行目は記録の行ではありません"},
    {5962, L"%d 行目でインストール ログと一致しません"},
    {5963, L"通常のファイルではありません"},
    {5964, L"1 行目が内容の記録のシグネチャではありません"},
    {5965, L"インストール後に変更されたファイルを区別できないため、それらも削除されます。"},
    {5970, L"アンインストール スクリプト '%s' が\n"
           L"失敗しました - 終了コード %d"},
    {5971, L"アンインストール スクリプト '%s' が\n"
           L"シグナル %d で終了しました"},
    {5972, L"アンインストール スクリプト '%s' を開始できません"},
    {5973, L"アンインストール スクリプト '%s' が\n"
           L"実行中のプロセスを残しました (終了させました)"},
    {5974, L"アンインストール スクリプト '%s' は\n"
           L"検査したファイルではありません"},
    {5870, L"%s (書き込み不可)"},
    {5871, L"オプション --report は -batch、--dry-run または --verify と\n"
           L"一緒に指定してください。\n"
           L"'uninstall --help' を参照してください。"},
    {5872, L"オプション --report にはファイル名が必要です (例: --report=ファイル)。\n"
           L"'uninstall --help' を参照してください。"},
    {5873, L"レポート %s を書き込めません: %s"},
    {5900, L"通常のファイルでも FIFO でもありません"},
    {5901, L"シンボリックリンクです (レポートはリンクをたどりません)"},
    {5902, L"FIFO を読み取っているプロセスがありません"},
    {5903, L"読み込まれたライブラリ '%s' は検査したファイルではありません"},

    // Polish
    {6051, L"Brak wolnej pamięci"},
    {6052, L"ASSERT: plik %s, linia %d"},
    {6053, L"Nie można utworzyć wątku (błąd %d:%d)"},
    {6055, L"Nieprawidłowy zlokalizowany tekst"},
    {6058, L"Nieprawidłowe kodowanie znaków"},
    {6920, L"Brak pamięci"},
    {6060, L"Nie można zapisać następujących plików:\n"
           L"\n"
           L"%s\n"
           L"Upewnij się, że nie są one używane przez inne aplikacje\n"
           L"i że masz niezbędne uprawnienia."},
    {6062, L"Nie można usunąć następujących plików:\n"
           L"\n"
           L"%s\n"
           L"Upewnij się, że nie są one używane przez inne aplikacje\n"
           L"i że masz niezbędne uprawnienia."},
    {6064, L"Następujące programy są nadal uruchomione:\n\n%s\n"
           L"Zamknij odpowiednie aplikacje i spróbuj ponownie."},
    {6086, L"Nie można załadować biblioteki '%s'"},
    {6091, L"Nie można znaleźć punktu wejścia DLL 'PreUninstall' w '%s'"},
    {6092, L"Wywołanie 'PreUninstall' z '%s'\n"
           L"nie powiodło się - kod wyjścia %u"},
    {6102, L"Nie można odczytać pliku %s"},
    {6105, L"Nie można ustalić bieżącego katalogu"},
    {6261, L"Plik dziennika instalacji %s jest uszkodzony"},
    {6265, L"Nie można usunąć pliku %s\r\n"},
    {6266, L"Nie można usunąć katalogu %s\r\n"},
    {6402, L"Pytanie"},
    {6403, L"Ostrzeżenie"},
    {6404, L"Błąd krytyczny"},
    {6741, L"yes"},
    {6742, L"no"},
    {6747, L"Czy na pewno chcesz całkowicie usunąć %s z komputera (yes/no)?"},
    {6748, L"Wszystkie składniki %s zostały pomyślnie usunięte z komputera."},
    {6749, L"Użycie: uninstall [-batch] [--dry-run] [--purge] [--report=PLIK]\n"
           L"        uninstall --verify [--report=PLIK]\n"
           L"        uninstall --help | --version\n"
           L"\n"
           L"Usuwa produkt zainstalowany w katalogu tego programu, zgodnie z listą\n"
           L"w pliku install.log, który znajduje się obok.\n"
           L"\n"
           L"  -batch      usuń bez pytania o potwierdzenie\n"
           L"  --dry-run   pokaż, co zostałoby usunięte, i wykonaj sprawdzenia; niczego\n"
           L"              nie usuwaj\n"
           L"  --purge     usuń także pliki zmienione od instalacji\n"
           L"  --verify    pokaż, co różni się od zapisu zawartości; niczego nie usuwaj\n"
           L"  --help      pokaż tę pomoc i zakończ\n"
           L"  --version   pokaż wersję i zakończ\n"
           L"  --report=PLIK\n"
           L"              razem z -batch, --dry-run lub --verify: zapisz raport z działania\n"
           L"              w formacie JSON do PLIKU; z - na standardowe wyjście, na które nic\n"
           L"              innego wtedy nie trafia\n"
           L"\n"
           L"Kod wyjścia: 0 usunięto, 1 sprawdzenie zablokowało usuwanie, 2 niektórych\n"
           L"elementów nie udało się usunąć, 3 nie potwierdzono (niczego nie usunięto),\n"
           L"255 błąd przerwał działanie, zanim cokolwiek usunięto, lub nie udało się\n"
           L"zapisać raportu.\n"
           L"\n"
           L"Z --verify: 0 nic się nie różni, 1 coś się różni lub brak zapisu zawartości."},

    {6750, L"Odmowa uruchomienia jako root:\n"
           L"%s nie istnieje lub inni użytkownicy mogą go zmienić."},
    {6751, L"Usuwanie przerwane: nie usunięto elementów z dziennika: %d."},
    {6800, L"Nieznana opcja '%s'. Zobacz 'uninstall --help'."},
    {6801, L"Nie można zapisać danych wyjściowych: %s"},
    {6802, L"Wiersz %d: tekst nie jest zakodowany w UTF-32LE."},
    {6803, L"Wiersz %d: przed sygnaturą znajduje się znacznik kolejności bajtów (BOM)."},
    {6804, L"Wiersz %d: CR przed LF; wiersze muszą kończyć się samym LF."},
    {6805, L"Wiersz %d: brak sygnatury '%s'."},
    {6806, L"Wiersz %d: nieznana sygnatura '%s',\n"
           L"oczekiwano '%s'."},
    {6807, L"Wiersz %d: dziennik kończy się przed końcem tego wiersza."},
    {6808, L"Wiersz %d: kod języka nie jest liczbą."},
    {6809, L"Wiersz %d: kod języka %d nie mieści się w zakresie od %d do %d."},
    {6810, L"Wiersz %d: liczba elementów nie jest wartością liczbową."},
    {6812, L"Wiersz %d: dziennik kończy się tutaj; elementy zapowiedziane w wierszu %d: %d."},
    {6814, L"Wiersz %d: pusty wiersz w miejscu elementu."},
    {6815, L"Wiersz %d: brak spacji między słowem kluczowym a ścieżką."},
    {6816, L"Wiersz %d: nieznane słowo kluczowe elementu '%s'."},
    {6817, L"Wiersz %d: ścieżka jest pusta lub zawiera same odstępy."},
    {6921, L"To nie jest zwykły plik"},
    {6922, L"Plik skrócił się podczas odczytu"},
    {6760, L"katalog nie jest pusty: pierwszy pozostały wpis '%s'"},
    {6761, L"zamontowano tu system plików; jego zawartość pozostaje"},
    {6762, L"nie wiadomo, czy zamontowano tu system plików; zawartość pozostaje"},
    {6763, L"odmowa: ścieżkę do niego mogą zmienić inni użytkownicy"},
    {6764, L"Nie można przejść do katalogu %s"},
    {6780, L"Usuwanie %s jest już wykonywane przez inny proces."},
    {6781, L"Wywołanie 'PreUninstall' z '%s'\n"
           L"zakończyło proces - kod wyjścia %d"},
    {6782, L"Wywołanie 'PreUninstall' z '%s'\n"
           L"uległo awarii - sygnał %d"},
    {6783, L"Wywołanie 'PreUninstall' z '%s'\n"
           L"zgłosiło wyjątek"},
    {6784, L"Wywołanie 'PreUninstall' z '%s'\n"
           L"rozwidliło proces"},
    {6830, L"Nieprawidłowy zlokalizowany tekst: %s"},
    {6831, L"%s (wykonywany przez proces %d, %s)"},
    {6832, L"%s (odwzorowany w pamięci przez proces %d, %s)"},
    {6833, L"%s (otwarty przez proces %d, %s)"},
    {6834, L"%s (niezmienny)"},
    {6835, L"%s (tylko do dopisywania)"},
    {6836, L"%s (katalog jest niezmienny lub tylko do dopisywania)"},
    {6837, L"%s (system plików tylko do odczytu)"},
    {6838, L"%s (uprawnienia katalogu nie pozwalają usunąć tego elementu)"},
    {6839, L"%s (katalog z bitem sticky, a element należy do innego użytkownika)"},
    {6840, L"%s (elementów typu %s nie można usunąć w tym systemie)"},
    {6841, L"%s (nazwy nie można przekształcić w bieżących ustawieniach regionalnych)"},
    {6842, L"%s (biblioteka obsługi deinstalacji nie istnieje)"},
    {6843, L"Żaden z elementów dziennika instalacji tu nie istnieje:\n"
           L"dziennik nie opisuje tego, co zainstalowano w tym katalogu.\n"
           L"Niczego nie usunięto."},
    {6850, L"%s (nazwa niejednoznaczna: istnieje w UTF-8 i w kodowaniu ustawień regionalnych)"},
    {6940, L"Zachowano: %s"},
    {6941, L"zawiera '%s', którego nie ma w dzienniku instalacji"},
    {6942, L"zawiera '%s', który również zachowano"},
    {6943, L"zachowano do ponownej próby, gdy powyższe elementy będzie można usunąć"},
    {6944, L"Zostanie zachowane: %s"},
    {6945, L"Ten dziennik instalacji opisuje instalację w %s:\n"
           L"wskazuje siebie jako %s. Niczego tu nie usunięto;\n"
           L"uruchom deinstalator tamtej instalacji."},
    {6950, L"zmieniony od instalacji"},
    {6951, L"plik konfiguracyjny, zmieniony od instalacji"},
    {6952, L"zastąpiony od instalacji plikiem innego rodzaju"},
    {6953, L"nie można porównać z zapisem zawartości: %s"},
    {6954, L"brak"},
    {6955, L"Różni się: %s"},
    {6956, L"Wszystkie elementy dziennika zgadzają się z zapisem zawartości."},
    {6957, L"Elementy różniące się od zapisu zawartości: %d."},
    {6958, L"Brak zapisu zawartości %s:\n"
           L"nie ma z czym porównać instalacji."},
    {6959, L"Zapis zawartości %s nie jest używany:\n"
           L"%s"},
    {6960, L"inni użytkownicy mogą go zmienić"},
    {6961, L"wiersz %d nie jest wierszem zapisu"},
    {6962, L"nie zgadza się z dziennikiem instalacji w wierszu %d"},
    {6963, L"to nie jest zwykły plik"},
    {6964, L"jego pierwszy wiersz nie jest sygnaturą zapisu zawartości"},
    {6965, L"Plików zmienionych od instalacji nie da się rozpoznać: zostaną usunięte."},
    {6970, L"Skrypt obsługi deinstalacji '%s'\n"
           L"nie powiódł się - kod wyjścia %d"},
    {6971, L"Skrypt obsługi deinstalacji '%s'\n"
           L"został zakończony sygnałem %d"},
    {6972, L"Nie można uruchomić skryptu obsługi deinstalacji '%s'"},
    {6973, L"Skrypt obsługi deinstalacji '%s'\n"
           L"pozostawił działający proces; proces został zakończony"},
    {6974, L"Skrypt obsługi deinstalacji '%s'\n"
           L"nie jest sprawdzonym plikiem"},
    {6870, L"%s (brak prawa zapisu)"},
    {6871, L"Opcja --report wymaga -batch, --dry-run lub --verify.\n"
           L"Zobacz 'uninstall --help'."},
    {6872, L"Opcja --report wymaga nazwy pliku, np. --report=PLIK.\n"
           L"Zobacz 'uninstall --help'."},
    {6873, L"Nie można zapisać raportu %s: %s"},
    {6900, L"nie jest to zwykły plik ani FIFO"},
    {6901, L"jest to dowiązanie symboliczne, za którym raport nie podąża"},
    {6902, L"żaden proces nie czyta z FIFO"},
    {6903, L"Załadowana biblioteka '%s' nie jest sprawdzonym plikiem"},

    // Spanish
    {7051, L"Error de memoria agotada"},
    {7052, L"ASSERT: archivo %s, línea %d"},
    {7053, L"Error fatal: no se puede crear el subproceso (error %d:%d)"},
    {7055, L"Cadena localizada no válida"},
    {7058, L"Codificación de caracteres no válida"},
    {7920, L"Memoria insuficiente"},
    {7060, L"No se pueden escribir los siguientes archivos:\n"
           L"\n"
           L"%s\n"
           L"Asegúrese de que no los estén usando otras aplicaciones\n"
           L"y de que tiene los permisos necesarios."},
    {7062, L"No se pueden eliminar los siguientes archivos:\n"
           L"\n"
           L"%s\n"
           L"Asegúrese de que no los estén usando otras aplicaciones\n"
           L"y de que tiene los permisos necesarios."},
    {7064, L"Los siguientes ejecutables todavía se están ejecutando:\n\n%s\n"
           L"Cierre las aplicaciones correspondientes e inténtelo de nuevo."},
    {7086, L"No se puede cargar la biblioteca '%s'"},
    {7091, L"No se encuentra el punto de entrada DLL 'PreUninstall' en '%s'"},
    {7092, L"La llamada a 'PreUninstall' de '%s'\n"
           L"ha fallado - código de salida %u"},
    {7102, L"No se puede leer el archivo %s"},
    {7105, L"No se puede determinar el directorio actual"},
    {7261, L"El archivo de registro de instalación %s está dañado"},
    {7265, L"No se puede eliminar el archivo %s\r\n"},
    {7266, L"No se puede eliminar el directorio %s\r\n"},
    {7402, L"Pregunta"},
    {7403, L"Aviso"},
    {7404, L"Error grave"},
    {7741, L"sí"},
    {7742, L"no"},
    {7747, L"¿Está seguro de que desea eliminar completamente %s de su equipo (sí/no)?"},
    {7748, L"Todos los componentes de %s se han eliminado correctamente de su equipo."},
    {7749, L"Uso: uninstall [-batch] [--dry-run] [--purge] [--report=ARCHIVO]\n"
           L"     uninstall --verify [--report=ARCHIVO]\n"
           L"     uninstall --help | --version\n"
           L"\n"
           L"Elimina el producto instalado en el directorio de este programa, según la\n"
           L"lista del archivo install.log que se encuentra a su lado.\n"
           L"\n"
           L"  -batch      eliminar sin pedir confirmación\n"
           L"  --dry-run   mostrar lo que se eliminaría y realizar las comprobaciones;\n"
           L"              no eliminar nada\n"
           L"  --purge     eliminar también los archivos modificados desde la instalación\n"
           L"  --verify    mostrar lo que difiere del registro de contenido; no eliminar\n"
           L"              nada\n"
           L"  --help      mostrar esta ayuda y salir\n"
           L"  --version   mostrar la versión y salir\n"
           L"  --report=ARCHIVO\n"
           L"              con -batch, --dry-run o --verify: escribir un informe JSON de la\n"
           L"              ejecución en ARCHIVO; con - en la salida estándar, que entonces no\n"
           L"              muestra nada más\n"
           L"\n"
           L"Estado de salida: 0 eliminado, 1 una comprobación impidió la eliminación,\n"
           L"2 algunos elementos no se pudieron eliminar, 3 no confirmado (no se eliminó\n"
           L"nada), 255 un error detuvo la ejecución antes de eliminar nada, o no se\n"
           L"pudo escribir el informe.\n"
           L"\n"
           L"Con --verify: 0 nada difiere, 1 algo difiere o no hay registro de contenido."},

    {7750, L"Se rechaza la ejecución como root:\n"
           L"%s no existe o otros usuarios pueden modificarlo."},
    {7751, L"Eliminación interrumpida: elementos registrados no eliminados: %d."},
    {7800, L"Opción desconocida '%s'. Consulte 'uninstall --help'."},
    {7801, L"No se puede escribir la salida: %s"},
    {7802, L"Línea %d: el texto no está en UTF-32LE."},
    {7803, L"Línea %d: una marca de orden de bytes (BOM) precede a la firma."},
    {7804, L"Línea %d: CR antes de LF; las líneas deben terminar solo con LF."},
    {7805, L"Línea %d: falta la firma '%s'."},
    {7806, L"Línea %d: firma desconocida '%s';\n"
           L"se esperaba '%s'."},
    {7807, L"Línea %d: el registro termina antes del final de esta línea."},
    {7808, L"Línea %d: el código de idioma no es un número."},
    {7809, L"Línea %d: el código de idioma %d no está entre %d y %d."},
    {7810, L"Línea %d: el número de elementos no es un valor numérico."},
    {7812, L"Línea %d: el registro termina aquí; elementos anunciados en la línea %d: %d."},
    {7814, L"Línea %d: línea vacía donde se esperaba un elemento."},
    {7815, L"Línea %d: falta el espacio entre la palabra clave y la ruta."},
    {7816, L"Línea %d: palabra clave de elemento desconocida '%s'."},
    {7817, L"Línea %d: la ruta está vacía o solo contiene espacios."},
    {7921, L"No es un archivo normal"},
    {7922, L"El archivo se acortó durante la lectura"},
    {7760, L"el directorio no está vacío: primera entrada restante '%s'"},
    {7761, L"hay un sistema de archivos montado aquí; su contenido se conserva"},
    {7762, L"no se sabe si hay un sistema de archivos montado; se conserva el contenido"},
    {7763, L"rechazado: otros usuarios pueden modificar la ruta de acceso"},
    {7764, L"No se puede cambiar al directorio %s"},
    {7780, L"Ya hay otra eliminación de %s en curso."},
    {7781, L"La llamada a 'PreUninstall' de '%s'\n"
           L"ha terminado el proceso - código de salida %d"},
    {7782, L"La llamada a 'PreUninstall' de '%s'\n"
           L"ha terminado de forma anómala - señal %d"},
    {7783, L"La llamada a 'PreUninstall' de '%s'\n"
           L"ha lanzado una excepción"},
    {7784, L"La llamada a 'PreUninstall' de '%s'\n"
           L"ha bifurcado el proceso"},
    {7830, L"Cadena localizada no válida: %s"},
    {7831, L"%s (ejecutado por el proceso %d, %s)"},
    {7832, L"%s (asignado en memoria por el proceso %d, %s)"},
    {7833, L"%s (abierto por el proceso %d, %s)"},
    {7834, L"%s (inmutable)"},
    {7835, L"%s (solo para añadir)"},
    {7836, L"%s (su directorio es inmutable o solo para añadir)"},
    {7837, L"%s (sistema de archivos de solo lectura)"},
    {7838, L"%s (los permisos de su directorio no permiten eliminarlo)"},
    {7839, L"%s (directorio con bit sticky, y el elemento pertenece a otro usuario)"},
    {7840, L"%s (los elementos de tipo %s no se pueden eliminar en este sistema)"},
    {7841, L"%s (el nombre no se puede convertir en la configuración regional actual)"},
    {7842, L"%s (la biblioteca de desinstalación no existe)"},
    {7843, L"Ninguno de los elementos del registro de instalación existe aquí:\n"
           L"el registro no describe lo que está instalado en este directorio.\n"
           L"No se ha eliminado nada."},
    {7850, L"%s (nombre ambiguo: existe tanto en UTF-8 como en la codificación regional)"},
    {7940, L"Conservado: %s"},
    {7941, L"contiene '%s', que el registro de instalación no incluye"},
    {7942, L"contiene '%s', que también se conserva"},
    {7943, L"conservado para otro intento, cuando los elementos de arriba puedan eliminarse"},
    {7944, L"Se conservaría: %s"},
    {7945, L"Este registro de instalación describe la instalación en %s:\n"
           L"se nombra a sí mismo como %s. No se eliminó nada aquí;\n"
           L"ejecute el desinstalador de esa instalación."},
    {7950, L"modificado desde la instalación"},
    {7951, L"un archivo de configuración, modificado desde la instalación"},
    {7952, L"sustituido por un archivo de otro tipo desde la instalación"},
    {7953, L"no se puede comparar con el registro de contenido: %s"},
    {7954, L"no existe"},
    {7955, L"Difiere: %s"},
    {7956, L"Todos los elementos del registro coinciden con el registro de contenido."},
    {7957, L"Elementos que difieren del registro de contenido: %d."},
    {7958, L"No hay registro de contenido %s:\n"
           L"no hay nada con qué comparar la instalación."},
    {7959, L"El registro de contenido %s no se usa:\n"
           L"%s"},
    {7960, L"otros usuarios pueden modificarlo"},
    {7961, L"la línea %d no es una línea de registro"},
    {7962, L"no coincide con el registro de instalación en la línea %d"},
    {7963, L"no es un archivo normal"},
    {7964, L"su primera línea no es la firma de un registro de contenido"},
    {7965, L"Los archivos modificados desde la instalación no se distinguen: se eliminan."},
    {7970, L"El script de desinstalación '%s'\n"
           L"ha fallado - código de salida %d"},
    {7971, L"El script de desinstalación '%s'\n"
           L"ha terminado por la señal %d"},
    {7972, L"No se puede iniciar el script de desinstalación '%s'"},
    {7973, L"El script de desinstalación '%s'\n"
           L"ha dejado un proceso en ejecución; se ha terminado"},
    {7974, L"El script de desinstalación '%s'\n"
           L"no es el archivo que se comprobó"},
    {7870, L"%s (sin permiso de escritura)"},
    {7871, L"La opción --report requiere -batch, --dry-run o --verify.\n"
           L"Consulte 'uninstall --help'."},
    {7872, L"La opción --report necesita un archivo: --report=ARCHIVO.\n"
           L"Consulte 'uninstall --help'."},
    {7873, L"No se puede escribir el informe %s: %s"},
    {7900, L"no es un archivo normal ni un FIFO"},
    {7901, L"es un enlace simbólico, que el informe no sigue"},
    {7902, L"ningún proceso está leyendo del FIFO"},
    {7903, L"La biblioteca '%s' cargada no es el archivo que se comprobó"},

    // Italian
    {8051, L"Errore Out of memory"},
    {8052, L"ASSERT: file %s, riga %d"},
    {8053, L"Errore irreversibile: impossibile creare il thread (errore %d:%d)"},
    {8055, L"Stringa localizzata non valida"},
    {8058, L"La codifica dei caratteri non è valida"},
    {8920, L"Memoria insufficiente"},
    {8060, L"Impossibile scrivere i seguenti file:\n"
           L"\n"
           L"%s\n"
           L"Verificare che non siano utilizzati da altre applicazioni\n"
           L"e di disporre delle autorizzazioni necessarie."},
    {8062, L"Impossibile eliminare i seguenti file:\n"
           L"\n"
           L"%s\n"
           L"Verificare che non siano utilizzati da altre applicazioni\n"
           L"e di disporre delle autorizzazioni necessarie."},
    {8064, L"I seguenti eseguibili sono ancora in esecuzione:\n\n%s\n"
           L"Chiudere le applicazioni corrispondenti e riprovare."},
    {8086, L"Impossibile caricare la libreria '%s'"},
    {8091, L"Impossibile trovare il punto di ingresso DLL 'PreUninstall' in '%s'"},
    {8092, L"Chiamata a 'PreUninstall' da '%s'\n"
           L"non riuscita - codice di uscita %u"},
    {8102, L"Impossibile leggere il file %s"},
    {8105, L"Impossibile determinare la directory corrente"},
    {8261, L"Il file di log dell'installazione %s è danneggiato"},
    {8265, L"Impossibile eliminare il file %s\r\n"},
    {8266, L"Impossibile eliminare la directory %s\r\n"},
    {8402, L"Domanda"},
    {8403, L"Avviso"},
    {8404, L"Errore grave"},
    {8741, L"Si"},
    {8742, L"No"},
    {8747, L"Rimuovere completamente %s dal computer (Si/No)?"},
    {8748, L"Tutti i componenti di %s sono stati rimossi correttamente dal computer."},
    {8749, L"Uso: uninstall [-batch] [--dry-run] [--purge] [--report=FILE]\n"
           L"     uninstall --verify [--report=FILE]\n"
           L"     uninstall --help | --version\n"
           L"\n"
           L"Rimuove il prodotto installato nella directory di questo programma, come\n"
           L"elencato nel file install.log che si trova accanto.\n"
           L"\n"
           L"  -batch      rimuove senza chiedere conferma\n"
           L"  --dry-run   elenca ciò che verrebbe rimosso ed esegue i controlli; non\n"
           L"              rimuove nulla\n"
           L"  --purge     rimuove anche i file modificati dopo l'installazione\n"
           L"  --verify    elenca ciò che differisce dal registro dei contenuti; non\n"
           L"              rimuove nulla\n"
           L"  --help      mostra questo aiuto ed esce\n"
           L"  --version   mostra la versione ed esce\n"
           L"  --report=FILE\n"
           L"              con -batch, --dry-run o --verify: scrive un rapporto JSON\n"
           L"              dell'esecuzione nel FILE; con - sull'output standard, che allora\n"
           L"              non mostra nient'altro\n"
           L"\n"
           L"Stato di uscita: 0 rimosso, 1 un controllo ha bloccato la rimozione,\n"
           L"2 alcuni elementi non sono stati rimossi, 3 non confermato (nulla rimosso),\n"
           L"255 un errore ha interrotto l'esecuzione prima di rimuovere qualcosa,\n"
           L"oppure non è stato possibile scrivere il rapporto.\n"
           L"\n"
           L"Con --verify: 0 nulla differisce, 1 qualcosa differisce o manca il registro\n"
           L"dei contenuti."},

    {8750, L"Esecuzione come root rifiutata:\n"
           L"%s non esiste o può essere modificato da altri utenti."},
    {8751, L"Rimozione interrotta: elementi registrati non rimossi: %d."},
    {8800, L"Opzione sconosciuta '%s'. Vedere 'uninstall --help'."},
    {8801, L"Impossibile scrivere l'output: %s"},
    {8802, L"Riga %d: il testo non è in UTF-32LE."},
    {8803, L"Riga %d: un byte order mark (BOM) precede la firma."},
    {8804, L"Riga %d: CR prima di LF; le righe devono terminare solo con LF."},
    {8805, L"Riga %d: manca la firma '%s'."},
    {8806, L"Riga %d: firma sconosciuta '%s',\n"
           L"prevista '%s'."},
    {8807, L"Riga %d: il log termina prima della fine di questa riga."},
    {8808, L"Riga %d: il codice della lingua non è un numero."},
    {8809, L"Riga %d: il codice della lingua %d non è compreso tra %d e %d."},
    {8810, L"Riga %d: il numero di elementi non è un valore numerico."},
    {8812, L"Riga %d: il log termina qui; elementi annunciati alla riga %d: %d."},
    {8814, L"Riga %d: riga vuota dove è previsto un elemento."},
    {8815, L"Riga %d: manca lo spazio tra la parola chiave e il percorso."},
    {8816, L"Riga %d: parola chiave dell'elemento sconosciuta '%s'."},
    {8817, L"Riga %d: il percorso è vuoto o contiene solo spazi."},
    {8921, L"Non è un file regolare"},
    {8922, L"Il file si è accorciato durante la lettura"},
    {8760, L"directory non vuota: prima voce rimasta '%s'"},
    {8761, L"qui è montato un file system; il suo contenuto resta"},
    {8762, L"impossibile stabilire se qui è montato un file system; il contenuto resta"},
    {8763, L"rifiutato: il percorso può essere modificato da altri utenti"},
    {8764, L"Impossibile passare alla directory %s"},
    {8780, L"È già in corso un'altra rimozione di %s."},
    {8781, L"La chiamata a 'PreUninstall' da '%s'\n"
           L"ha terminato il processo - codice di uscita %d"},
    {8782, L"Chiamata a 'PreUninstall' da '%s'\n"
           L"andata in crash - segnale %d"},
    {8783, L"La chiamata a 'PreUninstall' da '%s'\n"
           L"ha sollevato un'eccezione"},
    {8784, L"La chiamata a 'PreUninstall' da '%s'\n"
           L"ha duplicato il processo"},
    {8830, L"Stringa localizzata non valida: %s"},
    {8831, L"%s (eseguito dal processo %d, %s)"},
    {8832, L"%s (mappato in memoria dal processo %d, %s)"},
    {8833, L"%s (aperto dal processo %d, %s)"},
    {8834, L"%s (immutabile)"},
    {8835, L"%s (solo aggiunta)"},
    {8836, L"%s (la sua directory è immutabile o in sola aggiunta)"},
    {8837, L"%s (file system di sola lettura)"},
    {8838, L"%s (i permessi della sua directory non consentono di rimuoverlo)"},
    {8839, L"%s (directory con bit sticky, e l'elemento appartiene a un altro utente)"},
    {8840, L"%s (gli elementi di tipo %s non possono essere rimossi su questo sistema)"},
    {8841, L"%s (il nome non può essere convertito nelle impostazioni locali correnti)"},
    {8842, L"%s (la libreria di disinstallazione non esiste)"},
    {8843, L"Nessuno degli elementi del log di installazione esiste qui:\n"
           L"il log non descrive ciò che è installato in questa directory.\n"
           L"Non è stato rimosso nulla."},
    {8850, L"%s (nome ambiguo: esiste in UTF-8 e nella codifica delle impostazioni locali)"},
    {8940, L"Conservato: %s"},
    {8941, L"contiene '%s', che il registro di installazione non elenca"},
    {8942, L"contiene '%s', anch'esso conservato"},
    {8943, L"conservato per un nuovo tentativo, quando le voci sopra potranno andare via"},
    {8944, L"Verrebbe conservato: %s"},
    {8945, L"Questo registro di installazione descrive l'installazione in %s:\n"
           L"elenca se stesso come %s. Qui non è stato rimosso nulla;\n"
           L"eseguire il programma di disinstallazione di quella installazione."},
    {8950, L"modificato dopo l'installazione"},
    {8951, L"un file di configurazione, modificato dopo l'installazione"},
    {8952, L"sostituito da un file di altro tipo dopo l'installazione"},
    {8953, L"impossibile confrontarlo con il registro dei contenuti: %s"},
    {8954, L"mancante"},
    {8955, L"Differisce: %s"},
    {8956, L"Tutti gli elementi del registro corrispondono al registro dei contenuti."},
    {8957, L"Elementi che differiscono dal registro dei contenuti: %d."},
    {8958, L"Non esiste il registro dei contenuti %s:\n"
           L"niente con cui confrontare l'installazione."},
    {8959, L"Il registro dei contenuti %s non viene usato:\n"
           L"%s"},
    {8960, L"altri utenti possono modificarlo"},
    {8961, L"la riga %d non è una riga del registro"},
    {8962, L"non corrisponde al registro di installazione alla riga %d"},
    {8963, L"non è un file normale"},
    {8964, L"la sua prima riga non è la firma di un registro dei contenuti"},
    {8965, L"I file modificati dopo l'installazione non si distinguono: vengono rimossi."},
    {8970, L"Lo script di disinstallazione '%s'\n"
           L"non è riuscito - codice di uscita %d"},
    {8971, L"Lo script di disinstallazione '%s'\n"
           L"è stato terminato dal segnale %d"},
    {8972, L"Impossibile avviare lo script di disinstallazione '%s'"},
    {8973, L"Lo script di disinstallazione '%s'\n"
           L"ha lasciato un processo in esecuzione; è stato terminato"},
    {8974, L"Lo script di disinstallazione '%s'\n"
           L"non è il file che è stato controllato"},
    {8870, L"%s (non scrivibile)"},
    {8871, L"L'opzione --report richiede -batch, --dry-run o --verify.\n"
           L"Vedere 'uninstall --help'."},
    {8872, L"L'opzione --report richiede un nome di file: --report=FILE.\n"
           L"Vedere 'uninstall --help'."},
    {8873, L"Impossibile scrivere il rapporto %s: %s"},
    {8900, L"non è un file regolare né un FIFO"},
    {8901, L"è un collegamento simbolico, che il rapporto non segue"},
    {8902, L"nessun processo sta leggendo dal FIFO"},
    {8903, L"La libreria '%s' caricata non è il file che è stato controllato"},

    // Brazilian Portuguese
    {9051, L"Erro: memória insuficiente"},
    {9052, L"ASSERT: arquivo %s, linha %d"},
    {9053, L"Erro fatal: não foi possível criar a thread (erro %d:%d)"},
    {9055, L"Cadeia de caracteres localizada inválida"},
    {9058, L"Codificação de caracteres inválida"},
    {9920, L"Memória insuficiente"},
    {9060, L"Não é possível gravar os seguintes arquivos:\n"
           L"\n"
           L"%s\n"
           L"Verifique se eles não estão sendo usados por outros aplicativos\n"
           L"e se você tem as permissões necessárias."},
    {9062, L"Não é possível excluir os seguintes arquivos:\n"
           L"\n"
           L"%s\n"
           L"Verifique se eles não estão sendo usados por outros aplicativos\n"
           L"e se você tem as permissões necessárias."},
    {9064, L"Os seguintes executáveis ainda estão em execução:\n\n%s\n"
           L"Feche os aplicativos correspondentes e tente novamente."},
    {9086, L"Não é possível carregar a biblioteca '%s'"},
    {9091, L"Ponto de entrada DLL 'PreUninstall' não encontrado em '%s'"},
    {9092, L"A chamada de 'PreUninstall' em '%s'\n"
           L"falhou - código de saída %u"},
    {9102, L"Não é possível ler o arquivo %s"},
    {9105, L"Não é possível detectar o diretório atual"},
    {9261, L"O arquivo de log de instalação %s está corrompido"},
    {9265, L"Não é possível excluir o arquivo %s\r\n"},
    {9266, L"Não é possível excluir o diretório %s\r\n"},
    {9402, L"Pergunta"},
    {9403, L"Alerta"},
    {9404, L"Erro grave"},
    {9741, L"sim"},
    {9742, L"não"},
    {9747, L"Tem certeza de que deseja remover completamente %s do computador (sim/não)?"},
    {9748, L"Todos os componentes de %s foram removidos do seu computador com sucesso."},
    {9749, L"Uso: uninstall [-batch] [--dry-run] [--purge] [--report=ARQUIVO]\n"
           L"     uninstall --verify [--report=ARQUIVO]\n"
           L"     uninstall --help | --version\n"
           L"\n"
           L"Remove o produto instalado no diretório deste programa, conforme listado no\n"
           L"arquivo install.log ao lado dele.\n"
           L"\n"
           L"  -batch      remover sem pedir confirmação\n"
           L"  --dry-run   listar o que seria removido e executar as verificações; não\n"
           L"              remover nada\n"
           L"  --purge     remover também os arquivos alterados desde a instalação\n"
           L"  --verify    listar o que difere do registro de conteúdo; não remover nada\n"
           L"  --help      mostrar esta ajuda e sair\n"
           L"  --version   mostrar a versão e sair\n"
           L"  --report=ARQUIVO\n"
           L"              com -batch, --dry-run ou --verify: gravar um relatório JSON da\n"
           L"              execução em ARQUIVO; com - na saída padrão, que então não mostra\n"
           L"              mais nada\n"
           L"\n"
           L"Status de saída: 0 removido, 1 uma verificação bloqueou a remoção, 2 alguns\n"
           L"itens não puderam ser removidos, 3 não confirmado (nada foi removido),\n"
           L"255 um erro interrompeu a execução antes de remover qualquer coisa, ou\n"
           L"não foi possível gravar o relatório.\n"
           L"\n"
           L"Com --verify: 0 nada difere, 1 algo difere ou não há registro de conteúdo."},
    {9750, L"Execução como root recusada:\n"
           L"%s não existe ou pode ser alterado por outros usuários."},
    {9751, L"Remoção interrompida: itens registrados não removidos: %d."},
    {9800, L"Opção desconhecida '%s'. Consulte 'uninstall --help'."},
    {9801, L"Não é possível gravar a saída: %s"},
    {9802, L"Linha %d: o texto não está em UTF-32LE."},
    {9803, L"Linha %d: uma marca de ordem de bytes (BOM) precede a assinatura."},
    {9804, L"Linha %d: CR antes de LF; as linhas devem terminar apenas com LF."},
    {9805, L"Linha %d: a assinatura '%s' está ausente."},
    {9806, L"Linha %d: assinatura desconhecida '%s';\n"
           L"esperava-se '%s'."},
    {9807, L"Linha %d: o log termina antes do fim desta linha."},
    {9808, L"Linha %d: o código de idioma não é um número."},
    {9809, L"Linha %d: o código de idioma %d não está entre %d e %d."},
    {9810, L"Linha %d: o número de itens não é um valor numérico."},
    {9812, L"Linha %d: o log termina aqui; itens anunciados na linha %d: %d."},
    {9814, L"Linha %d: linha vazia onde se esperava um item."},
    {9815, L"Linha %d: falta o espaço entre a palavra-chave e o caminho."},
    {9816, L"Linha %d: palavra-chave de item desconhecida '%s'."},
    {9817, L"Linha %d: o caminho está vazio ou contém apenas espaços."},
    {9921, L"Não é um arquivo comum"},
    {9922, L"O arquivo diminuiu durante a leitura"},
    {9760, L"diretório não vazio: primeira entrada restante '%s'"},
    {9761, L"há um sistema de arquivos montado aqui; seu conteúdo é mantido"},
    {9762, L"não se sabe se há um sistema de arquivos montado; o conteúdo é mantido"},
    {9763, L"recusado: o caminho pode ser alterado por outros usuários"},
    {9764, L"Não é possível mudar para o diretório %s"},
    {9780, L"Já há outra remoção de %s em andamento."},
    {9781, L"A chamada de 'PreUninstall' em '%s'\n"
           L"encerrou o processo - código de saída %d"},
    {9782, L"A chamada de 'PreUninstall' em '%s'\n"
           L"terminou de forma anormal - sinal %d"},
    {9783, L"A chamada de 'PreUninstall' em '%s'\n"
           L"lançou uma exceção"},
    {9784, L"A chamada de 'PreUninstall' em '%s'\n"
           L"duplicou o processo"},
    {9830, L"Cadeia de caracteres localizada inválida: %s"},
    {9831, L"%s (executado pelo processo %d, %s)"},
    {9832, L"%s (mapeado na memória pelo processo %d, %s)"},
    {9833, L"%s (aberto pelo processo %d, %s)"},
    {9834, L"%s (imutável)"},
    {9835, L"%s (somente acréscimo)"},
    {9836, L"%s (seu diretório é imutável ou só permite acréscimo)"},
    {9837, L"%s (sistema de arquivos somente leitura)"},
    {9838, L"%s (as permissões do diretório não permitem removê-lo)"},
    {9839, L"%s (diretório com bit sticky, e o item pertence a outro usuário)"},
    {9840, L"%s (itens do tipo %s não podem ser removidos neste sistema)"},
    {9841, L"%s (o nome não pode ser convertido na localidade atual)"},
    {9842, L"%s (a biblioteca de desinstalação não existe)"},
    {9843, L"Nenhum dos itens do log de instalação existe aqui:\n"
           L"o log não descreve o que está instalado neste diretório.\n"
           L"Nada foi removido."},
    {9850, L"%s (ambíguo: o nome existe tanto em UTF-8 quanto na codificação da localidade)"},
    {9940, L"Mantido: %s"},
    {9941, L"contém '%s', que o log de instalação não lista"},
    {9942, L"contém '%s', que também é mantido"},
    {9943, L"mantido para uma nova tentativa, quando os itens acima puderem ser removidos"},
    {9944, L"Seria mantido: %s"},
    {9945, L"Este log de instalação descreve a instalação em %s:\n"
           L"ele lista a si mesmo como %s. Nada foi removido aqui;\n"
           L"execute o desinstalador daquela instalação."},
    {9950, L"alterado desde a instalação"},
    {9951, L"um arquivo de configuração, alterado desde a instalação"},
    {9952, L"substituído por um arquivo de outro tipo desde a instalação"},
    {9953, L"não é possível comparar com o registro de conteúdo: %s"},
    {9954, L"ausente"},
    {9955, L"Difere: %s"},
    {9956, L"Todos os itens do log coincidem com o registro de conteúdo."},
    {9957, L"Itens que diferem do registro de conteúdo: %d."},
    {9958, L"Não há registro de conteúdo %s:\n"
           L"nada com que comparar a instalação."},
    {9959, L"O registro de conteúdo %s não é usado:\n"
           L"%s"},
    {9960, L"outros usuários podem alterá-lo"},
    {9961, L"a linha %d não é uma linha de registro"},
    {9962, L"não corresponde ao log de instalação na linha %d"},
    {9963, L"não é um arquivo comum"},
    {9964, L"sua primeira linha não é a assinatura de um registro de conteúdo"},
    {9965, L"Arquivos alterados desde a instalação não são distinguidos: são removidos."},
    {9970, L"O script de desinstalação '%s'\n"
           L"falhou - código de saída %d"},
    {9971, L"O script de desinstalação '%s'\n"
           L"foi encerrado pelo sinal %d"},
    {9972, L"Não é possível iniciar o script de desinstalação '%s'"},
    {9973, L"O script de desinstalação '%s'\n"
           L"deixou um processo em execução; ele foi encerrado"},
    {9974, L"O script de desinstalação '%s'\n"
           L"não é o arquivo que foi verificado"},
    {9870, L"%s (sem permissão de gravação)"},
    {9871, L"A opção --report requer -batch, --dry-run ou --verify.\n"
           L"Consulte 'uninstall --help'."},
    {9872, L"A opção --report precisa de um nome de arquivo: --report=ARQUIVO.\n"
           L"Consulte 'uninstall --help'."},
    {9873, L"Não é possível gravar o relatório %s: %s"},
    {9900, L"não é um arquivo comum nem um FIFO"},
    {9901, L"é um link simbólico, que o relatório não segue"},
    {9902, L"nenhum processo está lendo do FIFO"},
    {9903, L"A biblioteca '%s' carregada não é o arquivo que foi verificado"},

    {-1, nullptr},
};
// clang-format on

}  // namespace uninstall
