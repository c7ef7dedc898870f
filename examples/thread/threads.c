/* threads.lbr: the thread entry wctrlthread that STARTTHREAD runs, and
   threadwait, which lets the COBOL program wait for the thread's answer.
   STARTTHREAD finds wctrlthread by name among what the launch has loaded,
   so the launch loads this library first (qlaunch --lib threads.lbr). */
#include <pthread.h>
#include <stdint.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t answered = PTHREAD_COND_INITIALIZER;
static int has_answer = 0;
static uint32_t answer = 0;

/* The thread routine: its one argument comes by value, its result is the
   thread's exit code, which nobody collects. It answers with the argument
   doubled. */
uint32_t wctrlthread(void* parameter) {
    uint32_t argument = (uint32_t)(uintptr_t)parameter;
    pthread_mutex_lock(&lock);
    answer = argument * 2;
    has_answer = 1;
    pthread_cond_broadcast(&answered);
    pthread_mutex_unlock(&lock);
    return 0;
}

/* Waits for the thread's answer and stores it in the caller's native 32-bit
   item (PIC 9(9) COMP-5). */
int32_t threadwait(uint32_t* result) {
    pthread_mutex_lock(&lock);
    while (!has_answer) pthread_cond_wait(&answered, &lock);
    *result = answer;
    pthread_mutex_unlock(&lock);
    return 0;
}
