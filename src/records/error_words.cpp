// The system's errors of reading and writing files in the game's own words, Russian.
#include "error_words.h"

#include <cerrno>
#include <system_error>

namespace kelvaro {

// Works on the number it is given and never reads errno itself, so SaveRecords can pass a value
// kept from before later calls, or EACCES outright for a file with no write bit, where no call has
// failed.
std::string ErrorWords(int error) {
    switch (error) {
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case EROFS:
            return "диск только для чтения";
        case ENOSPC:
            return "на диске нет места";
        case EDQUOT:
            return "превышена дисковая квота";
        case EIO:
            return "ошибка ввода-вывода";
        case ENOTDIR:
            return "часть пути не является папкой";
        case EISDIR:
            return "это папка";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case ELOOP:
            return "слишком много символических ссылок";
        case EFBIG:
            return "файл слишком велик";
        // EMFILE is the limit of this process, ENFILE that of the whole system.
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case EBUSY:
        case ETXTBSY:
            return "файл занят";
        // A number not listed above still gets a text, which matters because an empty
        // EnteredRecord.Error stands for a save that went through.
        default:
            return std::generic_category().message(error);
    }
}

}  // namespace kelvaro
