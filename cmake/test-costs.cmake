# Run by CTest after a test program's discovered tests are added, with
# qm_discovered_tests naming them: the window and end-to-end tests that take
# longest get a COST, so that `ctest -j` starts them first. Without it a
# fresh build folder, which has no cost data yet, starts the tests in their
# listing order, and a minute-long scenario that starts last holds the whole
# run up by that minute.
#
# Each entry is a regular expression over test names and the seconds the
# tests it matches took in a full `scripts/run-tests.sh build 8` on a busy
# machine; the first entry that matches a test gives its cost. Only the
# discovered names are matched, so an entry whose test was renamed or
# removed matches nothing and costs nothing: that test merely starts in
# listing order until CTest has timed it. A COST set here also takes
# precedence over the costs CTest measures in later runs, so the figures
# should stay near what the tests take.
set(qm_long_tests
  "^ProgramWindow\\.TheGpuShowsTheCpuPictureAtScaleTwo$" 40
  "^ProgramWindow\\.AFrameTheGpuFailedIsDrawnAgainOnThePointersMove$" 40
  "^ScreenTool\\.MenusAndDialogsDrawOverTheirScreen$" 30
  "^Attacks/HostileServer\\.KeepsMemoryBoundedAndEndsCleanly/" 30
  "^ProgramWindow\\.StartedOnTheCpuItMapsNoGlAndSwitchedToTheGpuShowsTheSamePicture$" 29
  "^PracticeWorld\\.TheArrowKeysWalkTheLoggedInPlayerUpToTheWater$" 29
  "^Qmtool\\.EverySubcommandHasHelp$" 29
  "^LoginWindow\\.SilentServerTripsTheWatchdog$" 23
  "^PracticePlay\\.WhatTheCompanionGivesInATradeLiesInTheBag$" 22
  "^WaylandWindow\\.PracticeWorldLogInWalkAndTalk$" 20
  "^ProgramWindow\\.FullScreen" 18
  "^PracticeChat\\.(PrivateMessageReachesThePlayerAndTheirTabOpens|CornerOverlayShowsLatencyAndJitter)$" 17
  "^PracticePointer\\.ADragOntoTheGroundMovesAThing$" 17
  "^PracticePlay\\.ChasingWalksThePlayerUpToTheAttackedMonster$" 17
  "^ProgramWindow\\.AFractionalScaleOnTheGpuFillsTheWholeWindow$" 16
  "^WaylandWindow\\.LoginScreenKeysPasteAndCloseRequest$" 15
  "^Updater\\.RefusedReleasesFetchNothingMoreAndWriteNothing$" 15
  "^PracticePlay\\." 13
  "^Kdl\\.ReadsEveryFormOfKey$" 13
  "^PracticePointer\\." 12
  "^PracticeChat\\." 12
  "^PracticeWorld\\.(TheBagUsedInTheInventoryOpensItsWindow|ALineOfTalkShowsInTheConsole)$" 12
  "^EventLoop\\.WindowShowsTheScreenIdlesAndCloses$" 11
  "^LoginWindow\\.(LogsInChoosesTheCharacterAndDrawsTheMap|RefusedLogInShowsItsMessageBox)$" 10
  "^EventLoop\\.(TheGpuShowsTheCpusPicture|ThreeFailedGpuFramesSwitchToTheCpu)$" 8
  "^WaylandWindow\\.GpuDrawsTheCpuPicture$" 8
  "^ProgramWindow\\.AScaleTooLargeForTheScreenIsLowered$" 8
  "^Blake3\\.MatchesB3sumAroundChunkAndTreeBoundaries$" 7)

foreach(qm_test IN LISTS qm_discovered_tests)
  set(qm_entries ${qm_long_tests})
  while(qm_entries)
    list(POP_FRONT qm_entries qm_pattern qm_seconds)
    if(qm_test MATCHES "${qm_pattern}")
      set_tests_properties("${qm_test}" PROPERTIES COST ${qm_seconds})
      break()
    endif()
  endwhile()
endforeach()
