C     print the squares, then stop
c     do not stop: end do comes next
*     intent(out) a
      PROGRAM squares
      INTEGER i
      CHARACTER*9 msg
      msg = 'it''s done'
      DO 10 i = 1, 3
        PRINT *, 'do not stop', i
   10 CONTINUE
      WRITE (*, '(a)') "end program"
      PRINT *, 'a lone quote
      END
