! print the squares, then stop
PROGRAM squares
  IMPLICIT NONE
  INTEGER :: i
  REAL(KIND=8) :: x
  CHARACTER(LEN=*), PARAMETER :: msg = "it's done"
  DO i = 1, 3
    x = SQRT(REAL(i, KIND=8))
    PRINT *, 'do not stop: ', i, x  ! end do comes next
  END DO
  IF (i .GT. 3 .AND. x /= 0.0d0) THEN
    WRITE (*, "(a)") "end program", msg
  END IF
END PROGRAM squares
