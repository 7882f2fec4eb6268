// A coroutine that tests an awaited result in its condition: the check must refuse it.
QCoro::Task<bool> sendOrPost() {
    if (co_await overTheSocket()) co_return true;
    co_return co_await overHttp();
}
